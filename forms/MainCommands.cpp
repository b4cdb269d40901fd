#include "forms/MainCommands.h"

#include <climits>

#include <QDate>
#include <QVariant>
#include <algorithm>
#include <charconv>

#include "config/Language.h"
#include "forms/GridLogic.h"
#include "forms/RecordGrid.h"

#ifndef KL_BUILD_DATE
#define KL_BUILD_DATE __DATE__
#endif
#ifndef KL_BUILD_TIME
#define KL_BUILD_TIME __TIME__
#endif

namespace forms {
namespace {

std::string Text(const char* key, const char* defaultText) {
  return GetLanguageText(key, defaultText);
}

std::string ContactBlock() {
  return Text("MessageKorvan", "Корван") + ", " + Text("MessageAbout3", "Россия") + "\n" +
         Text("MessageAbout4", "Телефон:") + " +7 (000) 000-00-00\n" +
         Text("MessageAbout5", "Факс:") + " +7 (000) 000-00-01\n" +
         "E-mail: support@korvan.example\n\n";
}

std::string AuthorsList() { return "KorvanLodex: the Korvan software group\n"; }

const char* kCredits =
    "FreeImage (FreeImage Public License, version 1.0)\n"
    "    https://freeimage.sourceforge.io - F. van den Berg, H. Drolon\n"
    "libharu (zlib License)\n"
    "    http://libharu.org - T. Kanno, A. Dovgal\n"
    "pugixml (MIT License)\n"
    "    https://pugixml.org - A. Kapoulkine\n"
    "Qt (GNU LGPL version 3)\n"
    "    https://www.qt.io - The Qt Company\n"
    "Firebird (Initial Developer's Public License)\n"
    "    https://firebirdsql.org - the Firebird Project\n";

void AppendLine(std::string& out, const std::vector<const TBaseFieldData*>& fields,
                const std::vector<std::string>& values) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i]->Index > 0) out += '\t';
    out += values[i];
  }
  out += "\r\n";
}

// Appends a number of at least width digits (zeros before it).
void AppendDigits(std::string& out, long long value, int width) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
  for (auto length = end - digits; length < width; ++length) out += '0';
  out.append(digits, end);
}

// Appends a value as the grid shows it (RecordModel::Shown), in UTF-8: texts, dates and
// whole numbers written straight into the line, anything else through the grid's text. A
// NULL of any column is blank, as the grid shows it.
void AppendShownText(std::string& out, const QVariant& value) {
  if (!value.isNull()) switch (value.typeId()) {
      case QMetaType::QString: {
        // Without the blanks that pad a fixed-length text column.
        const QString& text = *static_cast<const QString*>(value.constData());
        qsizetype end = text.size();
        while (end > 0 && text[end - 1] == u' ') --end;
        qsizetype i = 0;
        for (; i < end && text[i].unicode() < 0x80; ++i) out += char(text[i].unicode());
        if (i < end) out += QStringView(text).sliced(i, end - i).toUtf8().toStdString();
        return;
      }
      case QMetaType::QDate: {
        const QDate date = *static_cast<const QDate*>(value.constData());
        if (date.isValid() && date.year() >= 1000 && date.year() <= 9999) {
          AppendDigits(out, date.day(), 2);
          out += '.';
          AppendDigits(out, date.month(), 2);
          out += '.';
          AppendDigits(out, date.year(), 4);
          return;
        }
        break;
      }
      case QMetaType::Int:
      case QMetaType::LongLong:
      case QMetaType::Short:
        AppendDigits(out, value.toLongLong(), 1);
        return;
      default:
        break;
    }
  // The text of a NULL number would be "0".
  if (!value.isNull()) out += RecordModel::Shown(value).toString().toStdString();
}

}  // namespace

std::string ProgramInformationText() {
  return std::string("KorvanLodex - ") +
         Text("MessageHelp1", "предназначен для приема и последующего хранения данных") + ",\n" +
         Text("MessageHelp2", "полученных из дефектоскопов и толщиномеров \"Рувело\":") + "\n" +
         Text("MessageHelp3",
              "ЛК-45Р, ЛК-36Р, ЛК-54, ЛК-71 и \"Корван\": НР-58, НР-31 и НР-240") +
         "\n\n" +
         Text("MessageHelp4", "Более подробную информацию о данной программе можно получить в") +
         "\n" + ContactBlock() + "This app uses the following open-source libraries:\n" + kCredits;
}

std::string AuthorsText() { return "KorvanLodex\n\n" + ContactBlock() + AuthorsList(); }

std::string VersionText(const std::string& buildDate, const std::string& buildTime) {
  // "Oct 25 2019" -> day (characters 5-6), month (1-3), year (8-11); "12:16:19" -> 12:16.
  const std::string date = buildDate.size() >= 11 ? buildDate : std::string(11, ' ');
  const std::string stamp = date.substr(4, 2) + " " + date.substr(0, 3) + " " +
                            date.substr(7, 4) + " " + buildTime.substr(0, 5);
  return std::string("KorvanLodex - ") +
         Text("MessageAbout1", "хранение протоколов в базе данных") + "\n" +
         Text("MessageAbout2", "Версия") + " - 1.94 (" + stamp + ")\n\n" + ContactBlock() +
         AuthorsList();
}

std::string BuildDate() { return KL_BUILD_DATE; }
std::string BuildTime() { return KL_BUILD_TIME; }

std::string ExportFilter() {
  return Text("TextFilterExcel", "Файлы Excel") + " (*.xls)|*.xls|" +
         Text("TextFilterText", "Текстовые файлы") + " (*.txt)|*.txt|" +
         Text("TextFilterAll", "Все файлы") + " (*.*)|*.*";
}

std::string ChosenFileName(const std::string& path, const std::string& filter,
                           int filterIndex) {
  // Only the name counts: a folder with a dot in its name does not give the file one.
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return path + FilterExtension(name, filter, filterIndex);
}

std::vector<const TBaseFieldData*> ExportedFields(const TFieldList& fields) {
  std::vector<const TBaseFieldData*> out;
  for (int p = 0; p < int(fields.size()); ++p)
    for (const auto& field : fields)
      if (field.Visible && field.Checked && field.Index == p) out.push_back(&field);
  return out;
}

bool WriteTableExport(const TFieldList& fields, const RecordModel& model,
                      std::vector<std::pair<int, int>> runs,
                      const std::function<bool(std::string_view)>& write) {
  const std::vector<const TBaseFieldData*> exported = ExportedFields(fields);
  std::string out;
  std::vector<std::string> values;
  for (const auto* field : exported) values.push_back(field->Title);
  AppendLine(out, exported, values);
  // Every field is paired with the model's column of its name, whatever the column order.
  std::vector<int> columns;
  for (const auto* field : exported)
    columns.push_back(model.ColumnOf(QString::fromStdString(field->FieldName)));
  // No marks: the whole selection, to its end, known to the grid yet or not.
  if (runs.empty() && model.rowCount() > 0) runs.emplace_back(0, INT_MAX);
  bool ok = true;
  // The rows come one after another and leave as lines, a part of the file at a time.
  // A run the database did not give (its server went away) writes no file.
  ok = model.ForRows(runs, columns, [&](int, const RecordModel::Row& row) {
    // A line as AppendLine writes it, each value written straight into it.
    for (std::size_t i = 0; i < exported.size(); ++i) {
      if (exported[i]->Index > 0) out += '\t';
      if (columns[i] >= 0 && std::size_t(columns[i]) < row.size())
        AppendShownText(out, row[std::size_t(columns[i])]);
    }
    out += "\r\n";
    if (out.size() >= 65536) {
      ok = write(out);
      out.clear();
    }
    return ok;
  }) && ok;
  return ok && write(out);
}

ButtonSizeSpec ButtonSizeOf(int size) {
  switch (size) {
    case 1:
      return {1, "NSizeButtonLow", "small", 25, 27, 18, 29};
    case 2:
      return {2, "NSizeButtonModern", "modern", 48, 48, 40, 52};
    default:
      return {0, "NSizeButtonHigh", "large", 48, 48, 40, 52};
  }
}

}  // namespace forms
