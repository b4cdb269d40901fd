/*
 * Checks and writes back the settings window's pages without any widgets. The selection page turns
 * each field into a TVibor row with MakeViborRow; ApplyViborRows checks every row with CheckRow
 * and, only if all pass, copies them into the fields with WriteRow. SortPage keeps two lists that
 * trade titles: a title is either offered or the title of a sort row, never both. Search requests,
 * enumeration texts, the backup schedule and the record-kind sets are plain functions over the
 * field and kind lists.
 */
#include "forms/NastrLogic.h"

#include <QCollator>
#include <QDate>
#include <QLocale>
#include <QString>
#include <algorithm>

#include "config/Language.h"
#include "records/link/KindLookup.h"

namespace forms {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Texts of the selection compare in the Russian order, whatever the process locale.
int Compare(const QString& a, const QString& b) {
  // A function-local static, so the collator is built once on first use and shared by every later
  // comparison.
  static const QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
  return collator.compare(a, b);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string BoundMessage(const TBaseFieldData& field, bool below, bool quoted) {
  const std::string& bound = below ? field.MinValue : field.MaxValue;
  return GetLanguageText("TextFormNastrParameter", "Параметр") + " " + Quoted(field.Title) +
         (below ? GetLanguageText("TextFormNastrParamMin", " не должен быть меньше ")
                : GetLanguageText("TextFormNastrParamMax", " не должен быть больше ")) +
         (quoted ? Quoted(bound) : bound);
}

std::string IntegerMessage(const TBaseFieldData& field) {
  return GetLanguageText("TextFormNastrErrorInt", "Ошибка ввода целочисленного параметра") +
         " " + Quoted(field.Title);
}

std::string DateMessage(const TBaseFieldData& field) {
  return GetLanguageText("TextFormNastrErrorDate", "Неверная дата в поле") + " " +
         Quoted(field.Title);
}

std::optional<long long> ToInteger(const std::string& text) {
  bool ok = false;
  // Surrounding blanks are ignored, so " 12 " reads as 12. An empty or non-numeric text gives
  // nothing.
  const long long value = Q(text).trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

// Day numbers from 30 December 1899; the dates of the selection are "dd.mm.yyyy".
std::optional<long long> ToDate(const std::string& text) {
  const QString trimmed = Q(text).trimmed();
  QDate date = QDate::fromString(trimmed, "dd.MM.yyyy");
  // Falls back to the unpadded form, so a text without leading zeros on day or month is still
  // read.
  if (!date.isValid()) date = QDate::fromString(trimmed, "d.M.yyyy");
  if (!date.isValid()) return std::nullopt;
  // For example, 1 January 1900 gives 2.
  return QDate(1899, 12, 30).daysTo(date);
}

// The check of one row against one field; the message of the first failure, or nothing.
std::optional<std::string> CheckRow(const TVibor& row, const TBaseFieldData& field) {
  // Only the low three bits choose the check, so the enumeration flag (bit 8) does not change how
  // a field is checked.
  switch (field.FieldKind & 7) {
    case 1: {  // integer
      // A missing or unreadable bound counts as 0. Bounds apply only when min < max: with min "10"
      // and max "20", the value "25" fails as above max. With max empty (0), no value is checked
      // against the bounds.
      const long long min = field.MinValue.empty() ? 0 : ToInteger(field.MinValue).value_or(0);
      const long long max = field.MaxValue.empty() ? 0 : ToInteger(field.MaxValue).value_or(0);
      auto bounds = [&](long long v) -> std::optional<std::string> {
        if (min < max && v < min) return BoundMessage(field, true, false);
        if (min < max && v > max) return BoundMessage(field, false, false);
        return std::nullopt;
      };
      // A row without limit controls always compares its single value, whatever its boxes say.
      if (!row.HasLimits || row.ValueChecked) {
        const auto value = ToInteger(row.Value);
        if (!value) return IntegerMessage(field);
        return bounds(*value);
      }
      if (row.RangeChecked) {
        // An empty limit stands for the field's own bound, so it can never fail the bound check.
        long long from = min, to = max;
        if (!row.From.empty()) {
          const auto v = ToInteger(row.From);
          if (!v) return IntegerMessage(field);
          from = *v;
        }
        if (!row.To.empty()) {
          const auto v = ToInteger(row.To);
          if (!v) return IntegerMessage(field);
          to = *v;
        }
        if (min < max && (from < min || to < min)) return BoundMessage(field, true, false);
        if (min < max && (from > max || to > max)) return BoundMessage(field, false, false);
      }
      return std::nullopt;
    }
    case 2: {  // string
      const QString min = Q(row.MinValue).toUpper(), max = Q(row.MaxValue).toUpper();
      // Upper-cased on both sides, so the check ignores case. When the bounds are empty or not in
      // order, every text passes.
      if (Compare(min, max) >= 0) return std::nullopt;
      if (!row.HasLimits || row.ValueChecked) {
        const QString value = Q(row.Value).toUpper();
        if (Compare(value, min) < 0) return BoundMessage(field, true, true);
        if (Compare(value, max) > 0) return BoundMessage(field, false, true);
      } else if (row.RangeChecked) {
        const QString from = Q(row.From).toUpper(), to = Q(row.To).toUpper();
        if (Compare(from, min) < 0 || Compare(to, min) < 0) return BoundMessage(field, true, false);
        if (Compare(from, max) > 0 || Compare(to, max) > 0) return BoundMessage(field, false, false);
      }
      return std::nullopt;
    }
    case 3: {  // date
      const long long min = ToDate(field.MinValue).value_or(0);
      const long long max = ToDate(field.MaxValue).value_or(0);
      // An empty text selects nothing by itself and is not checked; a text that is no
      // date says so.
      std::vector<long long> dates;
      std::vector<const std::string*> texts;
      if (!row.HasLimits || row.ValueChecked)
        texts = {&row.Value};
      else if (row.RangeChecked)
        texts = {&row.From, &row.To};
      // Every text is read before any bound is checked, so an unreadable date is reported ahead of
      // a date out of range.
      for (const std::string* text : texts) {
        if (text->empty()) continue;
        const auto date = ToDate(*text);
        if (!date) return DateMessage(field);
        dates.push_back(*date);
      }
      if (!(min < max)) return std::nullopt;
      for (long long d : dates)
        if (d < min) return BoundMessage(field, true, false);
      for (long long d : dates)
        if (d > max) return BoundMessage(field, false, false);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

void WriteRow(const TVibor& row, TBaseFieldData& field) {
  field.ViborValue = row.Value;
  // Without limit controls, ViborFrom is set to "0" and ViborTo is cleared, and the type is always
  // 1 (single value).
  field.ViborFrom = row.HasLimits ? row.From : "0";
  field.ViborTo = row.HasLimits ? row.To : "";
  if (!row.HasLimits) {
    field.ViborType = 1;
    return;
  }
  field.ViborType = 0;
  if (row.ValueChecked && !row.Value.empty()) field.ViborType = 1;
  // This comes after the value test, so a row with both boxes ticked and text in each is stored as
  // a range (type 2). A ticked box whose texts are empty leaves type 0.
  if (row.RangeChecked && (!row.From.empty() || !row.To.empty())) field.ViborType = 2;
}

// Equality is the Russian collator's, not a byte-by-byte match.
bool SameName(const std::string& a, const std::string& b) { return Compare(Q(a), Q(b)) == 0; }

// Pads to two digits: day 5 and month 3 give "05.03." followed by the year.
std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string DateText(int year, int month, int day) {
  return TwoDigits(day) + "." + TwoDigits(month) + "." + std::to_string(year);
}

}  // namespace

// ------------------------------------------------------------------------ selection

bool FieldHasLimits(const TBaseFieldData& field) {
  return !field.MinValue.empty() || !field.MaxValue.empty();
}

TVibor MakeViborRow(const TBaseFieldData& field, int year, int month, int day) {
  TVibor row;
  row.FieldName = field.FieldName;
  row.MinValue = field.MinValue;
  row.MaxValue = field.MaxValue;
  row.DefValue = field.DefValue;
  row.HasLimits = FieldHasLimits(field);
  const bool date = (field.FieldKind & 7) == fkDate;
  // Only a date field whose stored text is empty gets a default; any other field keeps its stored
  // text, even an empty one.
  row.Value = field.ViborValue.empty() && date ? DateText(year, month, day) : field.ViborValue;
  if (row.HasLimits) {
    row.From = field.ViborFrom.empty() && date ? DateText(year, month, 1) : field.ViborFrom;
    row.To = field.ViborTo.empty() && date ? DateText(year, month, day) : field.ViborTo;
    // The boxes are set only for rows with limits; a row without them keeps both false, which
    // CheckRow treats as a single value.
    row.ValueChecked = field.ViborType == 1;
    row.RangeChecked = field.ViborType == 2;
  }
  return row;
}

int ApplyViborRows(const std::vector<TVibor>& rows, TFieldList& fields, std::string& message) {
  message.clear();
  // Every row is checked before any is written: a failed check leaves the fields as
  // they were.
  for (const TVibor& row : rows)
    for (const TBaseFieldData& field : fields) {
      // A row is checked against every field whose name is equal, not only the first one.
      if (!SameName(field.FieldName, row.FieldName)) continue;
      if (auto failure = CheckRow(row, field)) {
        message = *failure;
        return 0;
      }
    }
  // Every field's type is cleared first, so a field that no row names ends with no selection,
  // although its stored texts stay.
  for (TBaseFieldData& field : fields) field.ViborType = 0;
  for (const TVibor& row : rows)
    for (TBaseFieldData& field : fields)
      if (SameName(field.FieldName, row.FieldName)) WriteRow(row, field);
  return 1;
}

int FindDateField(const TFieldList& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const TBaseFieldData& field = fields[i];
    // A date field that is hidden or unticked is skipped, because the selection page does not list
    // it.
    if ((field.FieldKind & 7) == fkDate && field.Visible && field.Checked) return int(i);
  }
  return -1;
}

void DefaultDateSelection(TVibor& row, int year) {
  row.From = DateText(year, 1, 1);
  row.To = DateText(year, 12, 31);
  row.ValueChecked = false;
  // With limit controls, the whole year becomes a ticked range; without them, the row falls back
  // to its single value.
  row.RangeChecked = row.HasLimits;
  if (!row.HasLimits) {
    // Without limit controls the row can only compare with one value.
    row.From.clear();
    row.To.clear();
  }
}

int FindOfferedField(const TFieldList& fields, const std::string& title, bool checkedToo,
                     bool last) {
  int found = -1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const TBaseFieldData& field = fields[i];
    if (field.Title != title || !field.Visible || (checkedToo && !field.Checked)) continue;
    found = int(i);
    // Without last, the first match is returned. With last, the loop keeps going and the final
    // match wins.
    if (!last) break;
  }
  return found;
}

// -------------------------------------------------------------------------- sort page

void SortPage::Fill(const TFieldList& fields, const TSortList& ownerSort) {
  fields_ = &fields;
  Clear();
  // Owner entries whose titles are not offered are dropped by Add. A repeated title is added only
  // as many times as offered fields carry it.
  for (const TSortir& entry : ownerSort) Add(entry.Title, entry.Ascending);
}

bool SortPage::Add(const std::string& title, bool ascending) {
  // offered_ holds one copy per field that bears the title, so taking one copy leaves the others
  // free for later rows.
  auto it = std::find(offered_.begin(), offered_.end(), title);
  if (it == offered_.end()) return false;
  offered_.erase(it);
  TSortir entry;
  entry.Title = title;
  // The row is tied to the first visible, ticked field of that title. FieldName stays empty when
  // no such field exists, or when Fill has not yet been called.
  entry.FieldIndex = fields_ ? FindOfferedField(*fields_, title, true, false) : -1;
  if (entry.FieldIndex >= 0) entry.FieldName = (*fields_)[std::size_t(entry.FieldIndex)].FieldName;
  entry.Ascending = ascending;
  rows_.push_back(entry);
  return true;
}

void SortPage::Delete() {
  if (selected_ >= 0 && selected_ < int(rows_.size())) {
    offered_.push_back(rows_[std::size_t(selected_)].Title);
    rows_.erase(rows_.begin() + selected_);
  }
  // The selection is cleared even when nothing was deleted.
  selected_ = -1;
}

void SortPage::Clear() {
  rows_.clear();
  selected_ = -1;
  offered_.clear();
  if (!fields_) return;
  for (const TBaseFieldData& field : *fields_)
    if (field.Visible && field.Checked) offered_.push_back(field.Title);
}

void SortPage::Up() {
  const int r = selected_;
  // The first row cannot move up. A selection of -1, or one past the end, does nothing.
  if (r <= 0 || r >= int(rows_.size())) return;
  std::swap(rows_[std::size_t(r)], rows_[std::size_t(r - 1)]);
  selected_ = r - 1;
}

void SortPage::Down() {
  const int r = selected_;
  // The last row cannot move down.
  if (r < 0 || r >= int(rows_.size()) - 1) return;
  std::swap(rows_[std::size_t(r)], rows_[std::size_t(r + 1)]);
  selected_ = r + 1;
}

void SortPage::Flip(int row) {
  if (row >= 0 && row < int(rows_.size()))
    rows_[std::size_t(row)].Ascending = !rows_[std::size_t(row)].Ascending;
}

void SortPage::Select(int row) { selected_ = row >= 0 && row < int(rows_.size()) ? row : -1; }

void SortPage::Default(const std::vector<std::string>& titles) {
  // Rows the operator added are discarded. Each title is then added descending, once for every
  // offered copy, until Add finds no more; titles not offered are skipped.
  Clear();
  for (const std::string& title : titles)
    while (Add(title, false)) {
    }
}

// ------------------------------------------------------------------------ search page

std::vector<std::string> SearchTitles(const TFieldList& fields) {
  std::vector<std::string> titles;
  // Only Visible counts here; unlike the sort and selection pages, the Checked tick is ignored.
  for (const TBaseFieldData& field : fields)
    if (field.Visible) titles.push_back(field.Title);
  return titles;
}

bool WriteSearchRequest(const TFieldList& fields, const std::string& title, bool valueMode,
                        const std::string& value, const std::string& from,
                        const std::string& to, TSearchParams& request) {
  const std::vector<std::string> offered = SearchTitles(fields);
  if (std::find(offered.begin(), offered.end(), title) == offered.end()) return false;
  // The field is searched with the same rules as the offered titles (visible only, last match), so
  // the index points at a field the page listed.
  request.FieldIndex = FindOfferedField(fields, title, false, true);
  // Only one mode is kept: a value search clears both limits, and a range search clears the value.
  request.Value = valueMode ? value : std::string();
  request.ValueFrom = valueMode ? std::string() : from;
  request.ValueTo = valueMode ? std::string() : to;
  return true;
}

std::vector<std::string> EnumTexts(const TBaseFieldData& field) {
  std::vector<std::string> texts;
  // Bit 8 of FieldKind marks an enumeration; without it, or without a list, the combo gets no
  // texts.
  if (!(field.FieldKind & 8) || !field.EnumList) return texts;
  for (const std::string& text : *field.EnumList)
    texts.push_back(field.FieldLength > 0 ? Q(text).left(field.FieldLength).toStdString() : text);
  return texts;
}

// ------------------------------------------------------------------------ backup page

std::optional<BackupSchedule> ReadBackupPage(bool periodTicked, const std::string& periodText,
                                             bool beginTicked, int beginIndex) {
  BackupSchedule schedule;
  if (periodTicked) {
    const auto period = ToInteger(periodText);
    // The period must be a whole number from 0 to 100000: "abc" or "-1" reject the whole page. An
    // unticked period leaves 0.
    if (!period || *period < 0 || *period > 100000) return std::nullopt;
    schedule.PeriodBackUp = int(*period);
  }
  // An unticked start, or no item chosen (index -1), is stored as -1.
  schedule.PeriodBackUpBegin = beginTicked && beginIndex >= 0 ? beginIndex : -1;
  return schedule;
}

// ------------------------------------------------------------------- record-type sets

const TRecordTypeSet RecordTypeSets[10] = {
    {"Пользовательские", {-1}},
    {"Настройки", {256, 512, 768, 1280, 1536, 12288, 13824, -1}},
    {"Протоколы", {259, 4355, 771, 1539, 13827, 1283, 5379, 30211, -1}},
    {"Отчёты", {4, 517, 20997, 12292, 13828, -1}},
    {"УЗК", {256, 259, 4355, 4, -1}},
    {"ВТК", {768, 771, 4, -1}},
    {"Толщинометрия", {512, 517, 20997, -1}},
    {"TOFD", {1280, 1283, 5379, -1}},
    {"Сканеры", {1536, 1539, 13824, 13827, 12292, 30211, 13828, -1}},
    {"Все", {-1}},
};

std::vector<bool> TypeSetTicks(const TTypeList& kinds, int set) {
  std::vector<bool> ticks(kinds.size(), false);
  // Sets 0 and 9 have no codes to read: 9 ticks every kind, and 0 (or any number outside 1 to 9)
  // shows each kind's current visibility.
  if (set == 9) {
    std::fill(ticks.begin(), ticks.end(), true);
  } else if (set >= 1 && set <= 8) {
    for (const int* code = RecordTypeSets[set].codes; *code != -1; ++code) {
      const int index = records::FindTableIndexByKind(kinds, *code);
      // Codes with no table in this database are skipped.
      if (index >= 0) ticks[std::size_t(index)] = true;
    }
  } else {
    for (std::size_t i = 0; i < kinds.size(); ++i) ticks[i] = kinds[i].TypeVisible;
  }
  return ticks;
}

bool ApplyTypeVisibility(TTypeList& kinds, const std::vector<bool>& ticks) {
  if (ticks.size() != kinds.size()) return false;
  bool any = false;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    kinds[i].TypeVisible = ticks[i];
    any = any || ticks[i];
  }
  // With nothing ticked, the first kind is still made visible, so a non-empty list always keeps at
  // least one visible kind.
  if (!any && !kinds.empty()) kinds.front().TypeVisible = true;
  return true;
}

}  // namespace forms
