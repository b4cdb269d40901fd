#pragma once
// The settings window's logic that needs no widgets: the owner whose data a show works
// on, the check and write-back of the selection rows, the sort page's working order, the
// search request, the backup schedule and the named sets of record types.
#include <optional>
#include <string>
#include <vector>

#include "config/TablesConfig.h"

namespace forms {

// The owner of the data one show of the settings window works on: the main window's
// record grid or the global search window. The pages write the fields' selection and
// the search request straight into the owner's objects; the sort order goes through the
// owner's configuration writer.
class NastrOwner {
 public:
  virtual ~NastrOwner() = default;
  virtual TFieldList& FieldList() = 0;
  virtual TSortList& SortList() = 0;
  virtual TSearchParams& SearchParams() = 0;
  // The configuration file of the owner's table ("Tables.cfg" or "GlobalTable.cfg").
  virtual std::string ConfigFile() const = 0;
  // The head caption of the sort, search and selection pages.
  virtual std::string Title() const = 0;
  // Writes the sort order into ConfigFile() for the owner's table.
  virtual bool SaveSortOrder(const TSortList& sortList) = 0;
};

// ------------------------------------------------------------------------ selection

// One row of the selection page as plain values: the field it stands for, copies of the
// field's bounds, and what the operator typed and ticked.
struct TVibor {
  std::string FieldName;
  std::string MinValue;
  std::string MaxValue;
  std::string DefValue;
  bool HasLimits = false;     // the row has the "=" box, the limits box and two limit combos
  std::string Value;          // the value combo
  std::string From;           // the lower-limit combo ("" without limits)
  std::string To;             // the upper-limit combo ("" without limits)
  bool ValueChecked = false;  // "=" ticked
  bool RangeChecked = false;  // limits box ticked
};

// A field gets limit controls when it has a bound.
bool FieldHasLimits(const TBaseFieldData& field);

// The row of a field as the page first shows it: the field's stored selection, a date
// field's empty texts replaced by today (value, upper limit) and the first of the month
// (lower limit); the boxes ticked by its ViborType.
TVibor MakeViborRow(const TBaseFieldData& field, int year, int month, int day);

// Checks every row against its field's bounds and, only when all pass, writes the rows
// into the fields (ViborValue, ViborFrom, ViborTo, ViborType; fields without a row lose
// their selection). Returns 1 when written; 0 with the first failing row's message in
// message, and the fields untouched.
int ApplyViborRows(const std::vector<TVibor>& rows, TFieldList& fields, std::string& message);

// Position of the first date field (by its kind) among the fields the selection page
// offers (Visible and Checked); -1 when none.
int FindDateField(const TFieldList& fields);

// The Default of the selection page for the date field: 1 January to 31 December of the
// year, limits ticked.
void DefaultDateSelection(TVibor& row, int year);

// -------------------------------------------------------------------------- sort page

// The working sort order of the sort page: the offered titles and the sort rows.
class SortPage {
 public:
  // The titles of fields with Visible and Checked; the owner's entries whose title is
  // offered become rows (their titles leave the offered list), the others are dropped.
  void Fill(const TFieldList& fields, const TSortList& ownerSort);
  // Moves an offered title into a new ascending row; false when it is not offered.
  bool Add(const std::string& title, bool ascending = true);
  // Deletes the selected row; its title goes back to the end of the offered list.
  void Delete();
  void Clear();
  void Up();
  void Down();
  // The direction of a row flips; rows outside the list do nothing.
  void Flip(int row);
  // Selects a row (-1 when it lies outside the list).
  void Select(int row);
  // Date, time and record number, each descending, when the language's title is offered.
  void Default(const std::vector<std::string>& titles);

  const std::vector<std::string>& Offered() const { return offered_; }
  const TSortList& Rows() const { return rows_; }
  int Selected() const { return selected_; }

 private:
  const TFieldList* fields_ = nullptr;
  std::vector<std::string> offered_;
  TSortList rows_;
  int selected_ = -1;
};

// The field a page offered under a title: the first (with last, the last) field of that
// title that the page lists: visible, and ticked too where checkedToo. A field of an
// equal title that no page lists (the union table's own number in the global search
// window) is never taken for it. -1 when none.
int FindOfferedField(const TFieldList& fields, const std::string& title, bool checkedToo,
                     bool last);

// ------------------------------------------------------------------------ search page

// The titles the search page offers: every visible field, in list order.
std::vector<std::string> SearchTitles(const TFieldList& fields);

// Writes the search request for the offered field with the chosen title (a later equal
// title wins). False, with the request untouched, when no offered field has that title.
bool WriteSearchRequest(const TFieldList& fields, const std::string& title, bool valueMode,
                        const std::string& value, const std::string& from,
                        const std::string& to, TSearchParams& request);

// The enumeration texts a field offers in the search and selection combos, each cut to
// the field's length; nothing for a field without enumeration.
std::vector<std::string> EnumTexts(const TBaseFieldData& field);

// ------------------------------------------------------------------------ backup page

// The schedule of the backup page; nothing when the period text is no number.
struct BackupSchedule {
  int PeriodBackUp = 0;
  int PeriodBackUpBegin = -1;
};
std::optional<BackupSchedule> ReadBackupPage(bool periodTicked, const std::string& periodText,
                                             bool beginTicked, int beginIndex);

// ------------------------------------------------------------------- record-type sets

struct TRecordTypeSet {
  const char* name;  // default name; the language key is "TypeSetsNames" + entry
  int codes[10];     // ended by -1
};
extern const TRecordTypeSet RecordTypeSets[10];

// The ticks of the record-kind boxes for a set: 0 each kind's own visibility, 9 all,
// 1 to 8 the kinds of the set's codes.
std::vector<bool> TypeSetTicks(const TTypeList& kinds, int set);

// Makes the ticked kinds visible (the first kind when none is ticked); false, with
// nothing changed, when the ticks do not match the kinds.
bool ApplyTypeVisibility(TTypeList& kinds, const std::vector<bool>& ticks);

}  // namespace forms
