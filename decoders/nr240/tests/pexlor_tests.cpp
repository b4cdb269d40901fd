// Drives the built Pexlor.so through a DecoderHost, in the call orders of the hosts, on
// NR240 records built from their layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "decoders/common/DecoderHost.h"
#include "decoders/common/ParameterStream.h"
#include "decoders/nr240/CRecordNR240.h"
#include "platform/SharedLibrary.h"
#include "platform/TextCodec.h"
#include "testsupport/DecodedRecord.h"
#include "testsupport/ExportedNames.h"
#include "testsupport/NR240Fixture.h"

namespace {

// The built plug-in under the test distribution directory; every DecoderHost loads it, and the
// pinning library handle loads it too.
const std::string kPlugin = std::string(KL_TEST_DIST_DIR) + "/Pexlor.so";
// One frame is 640 x 480 pixels of four bytes each, that is 1,228,800 bytes. It is the size the
// plug-in reports for a protocol with a picture.
constexpr int kFrame = 640 * 480 * 4;

// A record as the host takes it out, with the picture.
struct Decoded : DecodedRecord {
  // -99 marks a getter that was never called, as happens when Decode runs with picture false.
  int frameSize = -99;
  int frameLength = -99;
  const std::uint8_t* frame = nullptr;  // the picture, kept by the Pexlor object

  // Reads four bytes at the row-major offset 4 * (y * 640 + x); for example, (2, 1) lies at byte
  // 2568. memcpy is used because frame need not be aligned for uint32_t.
  std::uint32_t Pixel(int x, int y) const {
    std::uint32_t v;
    std::memcpy(&v, frame + 4 * (y * 640 + x), 4);
    return v;
  }
};

// Runs each record through a fresh DecoderHost, while the library handle and the frame buffer stay
// with this object across records.
class Pexlor {
 public:
  Pexlor() {
    // Kept open so that the host's unloading after each record leaves the library loaded.
    if (!pin_.Open(kPlugin)) ADD_FAILURE() << pin_.Error();
    // Both entry points come from the pinned library, not the host. Calls through them bypass the
    // DecoderHost, and Decode calls DllGetDefectImage this way with a raw buffer.
    initRecordHeader = pin_.Function<DllInitRecordHeaderFn>("DllInitRecordHeader");
    getDefectImage_ = pin_.Function<DllGetDefectImageFn>("DllGetDefectImage");
  }

  // The viewer's order (init, YRT, work, parameters, serialized record, picture, free) or
  // the header-field export's (init header-only, work, size, header fields, free).
  Decoded Decode(const std::string& bytes, int recordType, bool headerOnly = false,
                 bool picture = true) {
    Decoded d;
    DecoderHost host;
    // A fresh host per record, loaded here and freed at the end, so nothing the host holds carries
    // over to the next record.
    EXPECT_EQ(host.Load(kPlugin), 0) << host.LoadError();
    d.init = host.InitRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             static_cast<int>(bytes.size()), recordType, 8, headerOnly);
    if (!headerOnly) {
      // The plug-in has no YRT unit, so in the viewer's order SetYRT answers -1.
      EXPECT_EQ(host.SetYRT(1), -1);
    }
    EXPECT_EQ(host.DoWork(), 0);
    d.size = host.GetParametersSize();
    // For the same record, the header-fields size must match the parameters size in either call
    // order.
    EXPECT_EQ(host.GetRecordHeaderFieldsSize(), d.size);
    void* out = nullptr;
    int len = 0;
    // Header-only goes through the header-field export and the viewer's order through the full
    // parameter list. Either result is parsed into params.
    d.parameters = headerOnly ? host.GetRecordHeaderFields(&out, &len)
                              : host.GetParameters(&out, &len);
    d.list = TakeDecoderBuffer(out, len);
    ReadParameterList(d.list, d.params);
    out = nullptr;
    // out and len are reset so that a call which writes neither of them shows up: out stays null
    // and len stays -7, as the header-only cases expect.
    len = -7;
    d.serializedResult = host.GetSerializedRecord(&out, &len);
    d.serialized = TakeDecoderBuffer(out, len);
    if (!d.serialized.empty()) {
      EXPECT_TRUE(ReadSerializedRecord(d.serialized, d.record));
    }
    if (picture) {
      // Into one buffer kept for every record: a new frame each time costs more than the
      // decoding.
      d.frameSize = host.GetDefectImageSize();
      // A negative size, such as -1 when there is no record, is clamped to 0 so the cast to size_t
      // cannot ask for a huge buffer.
      frame_.resize(static_cast<std::size_t>(std::max(d.frameSize, 0)));
      // The plug-in writes frameLength: one frame when it hands out a picture, 0 when there is
      // none or when dst is null because the buffer is empty.
      getDefectImage_(recordType, frame_.data(), &d.frameLength);
      d.frame = frame_.data();
    }
    // d.frame points into frame_, which this object owns, so it outlives the host but stays valid
    // only until the next Decode resizes frame_.
    host.Free();
    return d;
  }

  // Public so that a test can call the header entry point directly, without a host.
  DllInitRecordHeaderFn initRecordHeader = nullptr;

 private:
  platform::SharedLibrary pin_;
  DllGetDefectImageFn getDefectImage_ = nullptr;
  std::vector<std::uint8_t> frame_;
};

// The fixture's default protocol, whose 32 parameters HeaderAndProtocolParameters lists in order;
// it is decoded as record type 771.
std::string Protocol(const NR240RecordSpec& spec = {}) { return BuildNR240Record(spec); }
// A report record with the given number of entries; it is decoded as record type 4.
std::string Report(int entries = 3) { return BuildNR240Record(NR240ReportSpec(entries)); }

TEST(Pexlor, ExportsTheContractAndTheOwnHostsEntry) {
  std::set<std::string> names;
  ASSERT_TRUE(ExportedNames(kPlugin, names));
  // Set equality: the plug-in exports exactly the contract's names, no more and no fewer.
  EXPECT_EQ(names, kDecoderPluginExports);
}

TEST(Pexlor, ParameterCountsInBothCallOrders) {
  struct Case {
    const char* what;
    std::string bytes;
    int recordType;
    bool headerOnly;
    int result;
    std::size_t inList;
    int serializedResult;
  };
  // In the viewer's order, the result equals the list size: 32 for a protocol, 9 for a report.
  // Header-only returns 9 while the list carries 12 or 11 entries, so there the return value is
  // not the list length.
  const Case cases[] = {
      {"protocol", Protocol(), 771, false, 32, 32, 0},
      {"protocol header-only", Protocol(), 771, true, 9, 12, 0},
      {"report", Report(), 4, false, 9, 9, 0},
      {"report header-only", Report(), 4, true, 9, 11, 0},
  };
  // One harness serves all cases; each Decode still uses its own host.
  Pexlor p;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d = p.Decode(c.bytes, c.recordType, c.headerOnly);
    EXPECT_EQ(d.init, 0);
    EXPECT_EQ(d.parameters, c.result);
    EXPECT_EQ(d.params.size(), c.inList);
    // The size reported before the call equals the byte length of the list handed out.
    EXPECT_EQ(d.size, static_cast<int>(d.list.size()));
    EXPECT_EQ(d.serializedResult, c.serializedResult);
    // Header-only: no SerializedRecord; the length stays untouched.
    EXPECT_EQ(d.serialized.empty(), c.headerOnly);
  }
  // The header entry point is the header-only order under its own name.
  std::string bytes = Protocol();
  ASSERT_NE(p.initRecordHeader, nullptr);
  // Called straight through the export with a protocol of type 771, and it answers 0 like
  // InitRecord.
  EXPECT_EQ(p.initRecordHeader(reinterpret_cast<unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()), 771),
            0);
}

TEST(Pexlor, HeaderAndProtocolParameters) {
  Pexlor p;
  Decoded d = p.Decode(Protocol(), 771);
  // Compared index by index, so the order matters. Each entry is key, caption, unit, value.
  const CParameter expected[] = {
      {"pRecordNumber", "№", "", "45"},
      {"pControlType", "", "", "вихретокового контроля"},
      {"pCreationDate", "от ", "", "12.03.2024"},
      {"pCreationTime", "", "", "10:15:00"},
      {"pDeviceName", "Дефектоскоп", "", "Корван НР-240"},
      {"pDeviceNumber", "№", "", "1234"},
      {"pDeviceVersion", "версия", "", "В1.02 вагонная"},
      {"pLastName", "Оператор", "", "Петров"},
      {"pComment", "Комментарий", "", "Контроль оси"},
      {"pFirma", "Производитель", "", "Завод"},
      {"pDocum", "Контроль проведен в соответствии с", "", "РД 32.144"},
      {"psvtTypicalVariantNumber", "Типовой вариант", "", "Т2 локомотивная"},
      {"pObjectName", "Объект", "", "Колесная пара"},
      {"pObjectNumber", "Номер объекта", "", "0417"},
      {"pPartName", "Деталь", "", "Ось"},
      {"pPartNumber", "Номер детали", "", "12"},
      {"pMeltNumber", "Номер плавки", "", "5531"},
      {"pMaterial", "Материал", "", "Сталь"},
      {"psvtTypeVTP", "Тип ВТП", "", "ВТП-1"},
      {"psvtNumberVTP", "Номер ВТП", "", "77"},
      {"psvtFrequency", "Частота", "кГц", "100"},
      {"psvtMethod", "Метод", "", "абсолютный"},
      {"psvtMode", "Развёртка", "", "линейная"},
      {"psvtDrawing", "Режим", "", "авто"},
      {"psvtGenerator", "Генератор", "В", "2"},
      {"psvtGain", "Усиление", "дБ", "20"},
      {"psvtThreshold", "Порог АСД", "%", "50"},
      {"pDefectCode", "Код дефекта", "", "0"},
      {"pDefectDeph", "Глубина дефекта", "мм", "0,5"},
      {"pDefectLenth", "Длина дефекта", "мм", "3"},
      {"pCriterion", "Признак дефекта", "", "амплитуда"},
      {"pConclusion", "Заключение", "", "Годен"},
  };
  ASSERT_EQ(d.params.size(), std::size(expected));
  for (std::size_t i = 0; i < d.params.size(); ++i) EXPECT_EQ(d.params[i], expected[i]) << i;
  // The SerializedRecord of a protocol is its parameter list alone.
  EXPECT_EQ(d.serialized, d.list);

  // Header-only: the variant unchanged; a missing field shows empty.
  NR240Fields protocol = NR240ProtocolFields();
  // Removing treshold and obj_no leaves no tag for those fields in the text, so both stay absent.
  RemoveNR240Field(protocol, "treshold");
  RemoveNR240Field(protocol, "obj_no");
  NR240RecordSpec spec;
  spec.description = NR240ProtocolText(NR240HeaderFields(), protocol);
  Decoded header = p.Decode(Protocol(spec), 771, true);
  // Header-only gives the variant as written, Т2, while the full decode shows it with the word the
  // variant letter picks.
  EXPECT_EQ(header.Value("psvtTypicalVariantNumber"), "Т2");
  EXPECT_EQ(header.Value("pObjectNumber"), "");
  // The variant is the last parameter of the header-only list.
  EXPECT_EQ(header.params.back().Caption(), "Типовой вариант");
  Decoded full = p.Decode(Protocol(spec), 771);
  // A missing threshold still yields its parameter, with caption and unit and an empty value.
  EXPECT_EQ(*full.Find("psvtThreshold"), (CParameter{"psvtThreshold", "Порог АСД", "%", ""}));
}

TEST(Pexlor, VariantText) {
  struct Case {
    std::string text;  // UTF-8 here, Windows-1251 in the call
    std::string expected;
  };
  // As the cases show, a leading uppercase Cyrillic В, М, Т or У is followed by one dropped space,
  // at most five more bytes, a blank and that letter's word, all cut to 19 bytes; М12345678 keeps
  // 12345. Any other first character, and the empty string, pass through unchanged.
  const Case cases[] = {
      {"В 1.02", "В1.02 вагонная"},       {"М12345678", "М12345 метро"},
      {"Т  1", "Т 1 локомотивная"},       {"У", "У универсальная"},
      {"УУУУУУ", "УУУУУУ универсальна"},  // 20 bytes cut to 19
      {"1.02", "1.02"},                   {"в 1.02", "в 1.02"},
      {"V 1.02 and more text", "V 1.02 and more text"}, {"", ""},
  };
  // Values go in as Windows-1251 and are converted back, so the 19-byte cut counts code-page
  // bytes, one per Cyrillic letter.
  for (const Case& c : cases)
    EXPECT_EQ(platform::Cp1251ToUtf8(VariantText(platform::Utf8ToCp1251(c.text))), c.expected)
        << c.text;
}

TEST(Pexlor, ByteLimitsOfTheShownFields) {
  struct Case {
    const char* what;
    const char* field;
    std::string value;
    const char* key;
    bool shown;
  };
  // 207 Cyrillic letters take 414 bytes in UTF-8 but 207 in Windows-1251. The notes limit
  // therefore counts code-page bytes.
  const std::string cyrillic207 = [] {
    std::string s;
    for (int i = 0; i < 207; ++i) s += "Ж";
    return s;
  }();
  // Each pair puts the largest value shown next to one byte more. The longer value shows empty
  // rather than cut. Date 255, device number and version 19, operator 24, notes 207; time already
  // fails at 256, and plant has no limit.
  const Case cases[] = {
      {"date 255", "date", std::string(255, 'd'), "pCreationDate", true},
      {"date 256", "date", std::string(256, 'd'), "pCreationDate", false},
      {"time 256", "time", std::string(256, 't'), "pCreationTime", false},
      {"number 19", "app_no", std::string(19, '1'), "pDeviceNumber", true},
      {"number 20", "app_no", std::string(20, '1'), "pDeviceNumber", false},
      {"version 20", "soft_ver", std::string(20, 'v'), "pDeviceVersion", false},
      {"version 19", "soft_ver", std::string(19, 'v'), "pDeviceVersion", true},
      {"operator 24", "operator", std::string(24, 'o'), "pLastName", true},
      {"operator 25", "operator", std::string(25, 'o'), "pLastName", false},
      {"notes 207", "notes", std::string(207, 'n'), "pComment", true},
      {"notes 208", "notes", std::string(208, 'n'), "pComment", false},
      {"notes of 207 Cyrillic letters", "notes", cyrillic207, "pComment", true},
      {"notes of 208 Cyrillic letters", "notes", cyrillic207 + "Ж", "pComment", false},
      {"plant without limit", "plant", std::string(3000, 'p'), "pFirma", true},
  };
  Pexlor p;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NR240Fields header = NR240HeaderFields(), protocol = NR240ProtocolFields();
    // operator and plant go into the protocol set and the rest into the header set, the set the
    // parser reads each field from.
    SetNR240Field(std::string_view(c.field) == "operator" || std::string_view(c.field) == "plant"
                      ? protocol
                      : header,
                  c.field, c.value);
    NR240RecordSpec spec;
    spec.description = NR240ProtocolText(header, protocol);
    Decoded d = p.Decode(Protocol(spec), 771);
    EXPECT_EQ(d.Value(c.key), c.shown ? c.value : "");
  }
  // The report's cells: 255 bytes for the date, 207 for the conclusion.
  std::vector<NR240Entry> entries = NR240ReportEntries(4);
  SetNR240Field(entries[0].fields, "date", std::string(255, 'd'));
  SetNR240Field(entries[1].fields, "date", std::string(256, 'd'));
  SetNR240Field(entries[2].fields, "conclusion", std::string(207, 'c'));
  SetNR240Field(entries[3].fields, "conclusion", std::string(208, 'c'));
  NR240RecordSpec spec = NR240ReportSpec();
  spec.description = NR240ReportText(NR240HeaderFields(), entries);
  Decoded d = p.Decode(BuildNR240Record(spec), 4);
  ASSERT_EQ(d.record.tables.size(), 1u);
  const ParameterQueue& cells = d.record.tables[0].cells;
  // 50 cells are a title row of ten plus four rows of ten. Row r starts at cell 10 * r, date is
  // column 1 and conclusion column 9, which gives cells 11, 21, 39 and 49.
  ASSERT_EQ(cells.size(), 50u);
  EXPECT_EQ(cells[11].Value(), std::string(255, 'd'));
  EXPECT_EQ(cells[21].Value(), "");
  EXPECT_EQ(cells[39].Value(), std::string(207, 'c'));
  EXPECT_EQ(cells[49].Value(), "");
}

TEST(Pexlor, ReportTableAndSerializedRecord) {
  Pexlor p;
  Decoded d = p.Decode(Report(2), 4);
  // A report shows no control type, where a protocol shows its control text.
  EXPECT_EQ(d.Value("pControlType"), "");
  EXPECT_EQ(d.Value("pLastName"), "Петров");
  EXPECT_EQ(d.Value("pDeviceNumber"), "1234");
  EXPECT_EQ(d.Value("pRecordNumber"), "3");
  // A report's SerializedRecord has no prefix and begins with the parameter list unchanged.
  ASSERT_FALSE(d.record.hasPrefix);
  EXPECT_EQ(d.serialized.substr(0, d.list.size()), d.list);
  ASSERT_EQ(d.record.tables.size(), 1u);
  const TableElement& table = d.record.tables[0];
  // Two rows of ten columns, not counting the title row; rows is checked again by
  // ReportEntryNumbers.
  EXPECT_EQ(table.header, (RecordTableHeader{73, 2, 10, "RecordTableNR240", 1}));
  // The SerializedRecord is the list, then 6 + 68 + 6 bytes before the cells, then the cells' own
  // parameter list, with nothing after it.
  EXPECT_EQ(d.serialized.size(),
            d.list.size() + 6 + 68 + 6 + WriteParameterList(table.cells).size());
  // The first ten cells are column titles with blank-padded captions and no value. The next ten
  // are row one, with captions only in the first three columns. The title row keys the date column
  // pthData, the data row pthDate.
  const CParameter expected[] = {
      {"pthNumber", " № ", "", ""},      {"pthData", " Дата ", "", ""},
      {"pthTime", " Время ", "", ""},    {"pthObj", " Объект ", "", ""},
      {"pthObj_no", " Номер объекта ", "", ""}, {"pthPart", " Деталь ", "", ""},
      {"pthPart_no", " Номер детали ", "", ""}, {"pthMelt_no", " Номер плавки", "", ""},
      {"pthOperator", " Оператор ", "", ""},    {"pthConclusion", " Заключение ", "", ""},
      {"pthNumber", "№", "", "0001"},    {"pthDate", "Дата", "", "12.03.2024"},
      {"pthTime", "Время", "", "10:01"}, {"pthObj", "", "", "Ось 1"},
      {"pthObj_no", "", "", "0001"},     {"pthPart", "", "", "Шейка"},
      {"pthPart_no", "", "", "2"},       {"pthMelt_no", "", "", "5531"},
      {"pthOperator", "", "", "Петров"}, {"pthConclusion", "", "", "Годен"},
  };
  // 30 cells are the titles plus two rows; cell 20 starts row two with its number 0002.
  ASSERT_EQ(table.cells.size(), 30u);
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(table.cells[i], expected[i]) << i;
  EXPECT_EQ(table.cells[20].Value(), "0002");

  // Header-only report: the object of the first entry.
  Decoded header = p.Decode(Report(2), 4, true);
  // Header-only takes the object name and number from the first entry.
  EXPECT_EQ(header.Value("pObjectName"), "Ось 1");
  EXPECT_EQ(header.Value("pObjectNumber"), "0001");
}

TEST(Pexlor, ReportEntryNumbers) {
  struct Case {
    const char* what;
    std::string (*text)();
    std::vector<std::string> numbers;  // the first cell of each row
  };
  // The row number is the four bytes behind the first quote of the entry line. A one-digit id
  // therefore carries the closing quote, '>' and the line feed. A text without any record_id line
  // still yields one row, with an empty number.
  const Case cases[] = {
      {"short number brings the quote and the line feed",
       [] {
         std::vector<NR240Entry> entries = NR240ReportEntries(2);
         entries[1].id = "7";
         return NR240ReportText(NR240HeaderFields(), entries);
       },
       {"0001", "7\">\n"}},
      {"no quote before the text end",
       [] {
         std::string text = NR240ReportText(NR240HeaderFields(), NR240ReportEntries(2));
         // With the last entry's quotes removed, no quote follows its line start before the text
         // end, so its number is empty.
         text.replace(text.rfind("id=\"0002\""), 9, "id=0002");
         return text;
       },
       {"0001", ""}},
      {"no entry line: one entry at the fourth line start from the end",
       [] { return NR240Document(NR240Lines(NR240HeaderFields()), "a\nb\nc\n"); }, {""}},
      {"fewer than four line starts", [] { return std::string("<x>\n<y>\n"); }, {""}},
      {"nothing but the first line", [] { return std::string("<x>"); }, {""}},
  };
  Pexlor p;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NR240RecordSpec spec = NR240ReportSpec();
    spec.description = c.text();
    Decoded d = p.Decode(BuildNR240Record(spec), 4);
    ASSERT_EQ(d.record.tables.size(), 1u);
    const TableElement& table = d.record.tables[0];
    // Rows match the expected numbers, and the cells are one title row plus ten per row; the
    // number sits in cell 10 * (row + 1).
    ASSERT_EQ(table.header.rows, c.numbers.size());
    ASSERT_EQ(table.cells.size(), 10 * (c.numbers.size() + 1));
    for (std::size_t row = 0; row < c.numbers.size(); ++row)
      EXPECT_EQ(table.cells[10 * (row + 1)].Value(), c.numbers[row]) << row;
  }
}

TEST(Pexlor, PictureMappedPixelByPixel) {
  // A 4 x 22 picture: frame rows 0 to 3 show picture rows 20 and 21, the rest is white.
  NR240RecordSpec spec;
  NR240PictureSpec picture;
  // Every palette entry keeps the fourth byte 0x7F, so the frame shows whether a pixel took its
  // palette colour or a forced one.
  picture.palette = [](int entry) { return 0x7F000000u | static_cast<std::uint32_t>(entry) * 0x010305u; };
  picture.index = [](int x, int y) {
    // Picture rows 20 and 21 hold the five entries the frame forces (6 and 39 to 0; 19, 24 and 48
    // to 0x00FFFFFF) and three it passes through. Entry 1 fills rows 0 to 19, which are never
    // shown.
    static const std::uint8_t forced[2][4] = {{6, 39, 19, 24}, {48, 200, 3, 255}};
    return y >= 20 ? forced[y - 20][x] : std::uint8_t{1};
  };
  spec.picture = BuildNR240Picture(picture);
  Pexlor p;
  Decoded d = p.Decode(Protocol(spec), 771);
  ASSERT_EQ(d.frameSize, kFrame);
  ASSERT_EQ(d.frameLength, kFrame);
  // Picture rows 20 and 21: the forced entries, then entries whose fourth byte is 0x7F.
  const std::uint32_t shown[2][4] = {
      {0, 0, 0x00FFFFFF, 0x00FFFFFF},
      {0x00FFFFFF, 0x7F000000u | 200 * 0x010305u, 0x7F000000u | 3 * 0x010305u,
       0x7F000000u | 255 * 0x010305u}};
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // Each picture pixel fills a 2 x 2 block. For example, frame (5, 3) is shown[1][2], entry 3
      // with its 0x7F byte.
      const std::uint32_t expected =
          y < 4 && x < 8 ? shown[y / 2][x / 2] : 0x00FFFFFFu;
      ASSERT_EQ(d.Pixel(x, y), expected) << x << "," << y;
    }
}

TEST(Pexlor, PictureSizes) {
  // Frame pixel (x, y) shows picture pixel (x / 2, 20 + y / 2); the rest is white.
  const auto index = [](int x, int y) { return static_cast<std::uint8_t>((x * 3 + y * 5) % 250 + 1); };
  const auto palette = [](int entry) { return static_cast<std::uint32_t>(entry) * 0x00010101u; };
  // The palette as the frame shows it: five entries forced to black or white.
  const auto shown = [&](int entry) {
    if (entry == 6 || entry == 39) return 0u;
    if (entry == 19 || entry == 24 || entry == 48) return 0x00FFFFFFu;
    return palette(entry);
  };
  struct Case {
    int width, height;
    std::size_t cut;  // bytes taken off the end of the BMP
    bool white;       // an all-white frame
  };
  // 320 x 260 fills the frame exactly, since 240 picture rows past the skipped 20 double to 480.
  // 320 x 240 covers 440 rows, and 400 x 300 is cut to the frame. 8 x 21 shows one picture row,
  // while 8 x 20, a negative height and a zero width give white. At width 8 each row is eight
  // bytes, so cutting 8 * 20 removes only the skipped top rows; one byte more turns the frame
  // white.
  const Case cases[] = {
      {320, 260, 0, false}, {320, 240, 0, false}, {400, 300, 0, false},  // cut to the frame
      {8, 21, 0, false},    {8, 20, 0, true},     {8, -30, 0, true},
      {0, 30, 0, true},
      // Only the top 20 rows (stored last) missing: every pixel read is there.
      {8, 30, 8 * 20, false},
      {8, 30, 8 * 20 + 1, true},  // one byte of the rows read missing
  };
  Pexlor p;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    NR240RecordSpec spec;
    spec.picture = BuildNR240Picture({c.width, c.height, palette, index});
    spec.picture.resize(spec.picture.size() - c.cut);
    Decoded d = p.Decode(Protocol(spec), 771);
    ASSERT_EQ(d.frameLength, kFrame);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        // A frame pixel is covered inside 2 * width columns and 2 * (height - 20) rows. For
        // example, 8 x 21 covers x < 16 and y < 2.
        const bool covered = !c.white && x < 2 * c.width && y < 2 * (c.height - 20);
        const std::uint32_t expected =
            covered ? shown(index(x / 2, 20 + y / 2)) : 0x00FFFFFFu;
        ASSERT_EQ(d.Pixel(x, y), expected) << x << "," << y;
      }
  }
  // A protocol without picture: an all-white frame.
  NR240RecordSpec bare;
  // With no picture bytes at all, a protocol still hands out a full white frame.
  bare.picture.clear();
  Decoded d = p.Decode(Protocol(bare), 771);
  ASSERT_EQ(d.frameLength, kFrame);
  // Samples every 997th pixel; a step of 997 is prime, so the samples spread across columns and
  // rows.
  for (int i = 0; i < 640 * 480; i += 997) EXPECT_EQ(d.Pixel(i % 640, i / 640), 0x00FFFFFFu);
}

TEST(Pexlor, RefusalsAndGettersWithoutARecord) {
  Pexlor p;
  DecoderHost host;
  ASSERT_EQ(host.Load(kPlugin), 0);
  const std::string bytes = Protocol();
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // Before any InitRecord, the size is 0 and the picture size -1, and a zero or negative length is
  // refused with -1.
  EXPECT_EQ(host.GetParametersSize(), 0);
  EXPECT_EQ(host.GetDefectImageSize(), -1);
  EXPECT_EQ(host.InitRecord(data, 0, 771, 8, 0), -1);
  EXPECT_EQ(host.InitRecord(data, -3, 771, 8, 0), -1);
  // out and len start as markers, so the test can see which calls write them.
  void* out = &p;
  int len = 777;
  EXPECT_EQ(host.GetParameters(&out, &len), -1);
  // GetSerializedRecord answers 0 here yet leaves out as it was.
  EXPECT_EQ(host.GetSerializedRecord(&out, &len), 0);
  EXPECT_EQ(out, &p);
  EXPECT_EQ(host.SetYRT(2), -1);
  // Before DllDoWork: no list, no SerializedRecord.
  ASSERT_EQ(host.InitRecord(data, static_cast<int>(bytes.size()), 771, 8, 0), 0);
  // After init but before DoWork, GetParameters answers -1 and sets len to 0.
  EXPECT_EQ(host.GetParameters(&out, &len), -1);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(host.GetSerializedRecord(&out, &len), 0);
  EXPECT_EQ(out, &p);
  // A second DllInitRecord without DllFree releases the first record (the leak check
  // watches) and decodes the new one alone.
  const std::string report = Report(1);
  ASSERT_EQ(host.InitRecord(reinterpret_cast<const std::uint8_t*>(report.data()),
                            static_cast<int>(report.size()), 4, 8, 0),
            0);
  EXPECT_EQ(host.DoWork(), 0);
  // Running DoWork twice must not append to the list: 9 parameters for a one-entry report.
  EXPECT_EQ(host.DoWork(), 0);  // a second run gives the same, not a doubled list
  EXPECT_EQ(host.GetParameters(&out, &len), 9);
  // The buffer handed out is freed here by the test.
  FreeDecoderBuffer(out);
  // A report has no picture, so the size and the frame length are both 0, even when the image is
  // asked for under type 771.
  EXPECT_EQ(host.GetDefectImageSize(), 0);
  std::vector<std::uint8_t> frame;
  int frameLength = -1;
  host.GetDefectImage(771, frame, &frameLength);
  EXPECT_EQ(frameLength, 0);
  host.Free();

  // Records that do not hold their text, and record types other than 771 and 4.
  struct Case {
    const char* what;
    std::string bytes;
    int recordType;
  };
  // textEnd is stored relative to offset 80. A value of 7 puts the end at 87, before the text at
  // 88. Protocol().size() - 80 puts it at the record's end, and one more lies behind it.
  NR240RecordSpec early, late, exact;
  early.textEnd = 7;  // the text end before offset 88
  late.textEnd = static_cast<std::uint32_t>(Protocol().size() - 80 + 1);
  exact.textEnd = static_cast<std::uint32_t>(Protocol().size() - 80);
  const Case refused[] = {
      {"text end before the text", Protocol(early), 771},
      {"text end behind the record", Protocol(late), 771},
      {"shorter than offset 88", Protocol().substr(0, 87), 771},
      {"record type 259", Protocol(), 259},
      {"record type 8", Protocol(), 8},
  };
  // Init still answers 0, yet nothing is decoded: no parameters, no SerializedRecord, and a
  // picture size and length of 0.
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    Decoded d = p.Decode(c.bytes, c.recordType);
    EXPECT_EQ(d.init, 0);
    EXPECT_EQ(d.parameters, -1);
    EXPECT_EQ(d.serializedResult, 0);
    EXPECT_TRUE(d.serialized.empty());
    EXPECT_EQ(d.frameSize, 0);
    EXPECT_EQ(d.frameLength, 0);
  }
  // A text end at the record's end: the text is there, the picture is not.
  Decoded whole = p.Decode(Protocol(exact), 771);
  EXPECT_EQ(whole.parameters, 32);
  EXPECT_EQ(whole.frameLength, kFrame);
}

TEST(Pexlor, EveryTruncationFailsOrDecodes) {
  Pexlor p;
  struct Case {
    std::string bytes;
    int recordType;
    int parameters;
  };
  const Case cases[] = {{Protocol(), 771, 32}, {Report(2), 4, 9}};
  for (const Case& c : cases) {
    // The text end is the little-endian value of bytes 84 and 85, relative to 80; only those two
    // low bytes are read here.
    const std::size_t textEnd = 80 + (std::uint8_t(c.bytes[84]) | std::uint8_t(c.bytes[85]) << 8);
    for (std::size_t n = 1; n <= c.bytes.size(); ++n) {
      SCOPED_TRACE(std::to_string(c.recordType) + " cut to " + std::to_string(n));
      const std::string cut = c.bytes.substr(0, n);
      for (bool headerOnly : {false, true}) {
        // Header-only skips the picture, as the header-field export's order does.
        Decoded d = p.Decode(cut, c.recordType, headerOnly, !headerOnly);
        // A cut before the text end is refused. At or after it the record decodes with the full
        // count, since the parameters need only the text; header-only always returns 9.
        if (n < textEnd) {
          ASSERT_EQ(d.parameters, -1);
          ASSERT_EQ(d.serializedResult, 0);
          ASSERT_TRUE(d.serialized.empty());
        } else {
          ASSERT_EQ(d.parameters, headerOnly ? 9 : c.parameters);
        }
      }
    }
  }
}

}  // namespace
