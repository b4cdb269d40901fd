/*
 * Maps the program's language IDs to Qt translation codes and installs Qt's own translator for
 * them, keeping the one installed translator in a static so that each call replaces the one
 * before.
 */
#include "gui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace gui {

std::string QtLanguageCode(const std::string& languageId) {
  static const struct {
    const char* id;
    const char* code;
  } kCodes[] = {{"RUS", "ru"}, {"ESP", "es"}, {"GBR", "en"}, {"USA", "en"}, {"UKR", "uk"},
                {"DEU", "de"}, {"FRA", "fr"}, {"ITA", "it"}, {"POL", "pl"}, {"CZE", "cs"}};
  // Trimmed and upper-cased, so " rus" matches "RUS".
  const QString id = QString::fromStdString(languageId).trimmed().toUpper();
  for (const auto& entry : kCodes)
    if (id == entry.id) return entry.code;
  return "en";
}

bool UseQtLanguage(const std::string& languageId) {
  static std::unique_ptr<QTranslator> installed;
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  const std::string code = QtLanguageCode(languageId);
  // English needs no file: the earlier translator is already removed at this point.
  if (code == "en") return true;
  auto translator = std::make_unique<QTranslator>();
  // On a failed load nothing stays installed and Qt's texts stay English.
  if (!translator->load(QString::fromStdString("qtbase_" + code),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  QCoreApplication::installTranslator(translator.get());
  installed = std::move(translator);
  return true;
}

}  // namespace gui
