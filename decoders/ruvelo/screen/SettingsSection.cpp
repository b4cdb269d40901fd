/*
 * Reads and writes the settings section of a device record, with one set of walk templates serving
 * both directions. Each walk names the fields in their stored order and form, and a SectionReader
 * or SectionWriter either fills them from a ByteReader or emits them to a ByteWriter. The layout
 * version decides whether texts are fixed 12-byte or counted, and whether the variant text and
 * title take their later forms. Reading also resets some display state and derives values the
 * layout does not store, such as nepers, circle areas, e17Milli and the frequency at load. Record
 * types 256 and 257 are bound to entry points that work on the screen's shared settings.
 */
#include "decoders/ruvelo/screen/SettingsSection.h"

#include <algorithm>
#include <span>

#include "decoders/ruvelo/screen/ScreenState.h"

using platform::ByteReader;
using platform::ByteWriter;

namespace {

using Field = std::span<std::uint8_t>;

// The section is walked once for reading and once for writing, by the same code: each
// step names a field and its stored form, and the walker either reads or writes it.
class SectionReader {
 public:
  // kReading lets the walks use if constexpr for read-only steps, such as defaulting or deriving
  // fields, which the writer then never compiles.
  static constexpr bool kReading = true;
  SectionReader(ByteReader& in, std::int32_t version) : in_(in), version_(version) {}

  std::int32_t Version() const { return version_; }
  void Byte(std::uint32_t& v) { v = in_.U8(); }
  void Word16(std::uint32_t& v) { v = in_.U16(); }
  void Word(std::uint32_t& v) { v = in_.U32(); }
  void Float(float& v) { v = in_.F32(); }
  // When fewer than n bytes remain, the reader is moved to its end instead.
  void Skip(std::size_t n) {
    if (!in_.Skip(n)) in_.Seek(in_.Size());
  }
  // The field is zeroed first, so any bytes that scr_copy_bytes does not fill stay zero.
  void Fixed(Field field, std::size_t n) {
    std::fill(field.begin(), field.end(), 0);
    scr_copy_bytes(field, n, in_);
  }
  void Counted(Field field) { scr_read_counted_text(field, in_); }

 private:
  ByteReader& in_;
  std::int32_t version_;
};

class SectionWriter {
 public:
  static constexpr bool kReading = false;
  SectionWriter(ByteWriter& out, std::int32_t version) : out_(out), version_(version) {}

  std::int32_t Version() const { return version_; }
  void Byte(std::uint32_t& v) { out_.U8(static_cast<std::uint8_t>(v)); }
  void Word16(std::uint32_t& v) { out_.U16(static_cast<std::uint16_t>(v)); }
  void Word(std::uint32_t& v) { out_.U32(v); }
  void Float(float& v) { out_.F32(v); }
  // Writes n zero bytes where the reader skips.
  void Skip(std::size_t n) { out_.Bytes(std::string(n, '\0')); }
  // The field goes through a zeroed 12-byte buffer, so a field shorter than n is padded with
  // zeros. For example, a 4-byte field written with n = 12 gives its four bytes followed by eight
  // zeros.
  void Fixed(Field field, std::size_t n) {
    std::array<std::uint8_t, 12> bytes{};
    std::copy_n(field.begin(), std::min({n, field.size(), bytes.size()}), bytes.begin());
    out_.Bytes(bytes.data(), n);
  }
  void Counted(Field field) { scr_write_counted_text(out_, field); }

 private:
  ByteWriter& out_;
  std::int32_t version_;
};

// A text of the settings: fixed 12 bytes as stored up to a version, a counted text above.
template <typename Io>
void Text12OrCounted(Io& io, Field field, std::int32_t lastFixedVersion) {
  // The probe number text passes 1, so versions up to 1 store it as 12 fixed bytes and version 2
  // as a counted text. Tagged passes 0, so its texts are fixed only up to version 0.
  if (io.Version() <= lastFixedVersion)
    io.Fixed(field, 12);
  else
    io.Counted(field);
}

// A tagged text: the code byte (stored zero-extended), then the text.
template <typename Io>
void Tagged(Io& io, std::uint32_t& code, Field text) {
  io.Byte(code);
  Text12OrCounted(io, text, 0);
}

// Circle area from a diameter: a diameter of 10 gives r = 5 and an area of kSectionPi * 25.
float Area(float diameter) {
  const float r = diameter * 0.5f;
  return kSectionPi * (r * r);
}

// Kind code 100 is stored as 9 by kind-1 records and as 11 by kind-3 records.
std::uint32_t StoredKindCode(std::uint8_t deviceKind) {
  // On a kind-1 device a kindCode of 100 is written as 9, and a stored 9 reads back as 100. The
  // value 100 returned for other kinds means no translation in either direction.
  if (deviceKind == 1) return 9;
  if (deviceKind == kDeviceKindChannels) return 11;
  return 100;
}

template <typename Io>
void WalkProbe(Io& io, DeviceSettings& s) {
  io.Byte(s.probeP1);
  io.Byte(s.probeShape);
  for (float* f : {&s.sideA, &s.sideB, &s.arrow, &s.inputAngle, &s.probeP2, &s.probeP3,
                   &s.probeDelay})
    io.Float(*f);
  Text12OrCounted(io, s.probeNumberText, 1);
  io.Byte(s.probeType);
  io.Byte(s.probeScheme);
  // Channel bytes exist only in records of kDeviceKindChannels devices. Elsewhere the reader sets
  // both channels to 1 and the writer stores nothing.
  const std::uint8_t kind = scr_device_kind();
  if (kind == kDeviceKindChannels) {
    io.Byte(s.senderChannel);
    io.Byte(s.receiverChannel);
  } else if constexpr (Io::kReading) {
    s.senderChannel = 1;
    s.receiverChannel = 1;
  }
  io.Byte(s.detection);
  io.Byte(s.pulseAmplitude);
  io.Float(s.frequency);
  // Keeps the frequency as read in a separate field.
  if constexpr (Io::kReading) s.frequencyAtLoad = s.frequency;
  const std::uint32_t stored = StoredKindCode(kind);
  if constexpr (Io::kReading) {
    io.Byte(s.kindCode);
    // A stored code that does not match the translated value is kept as it stands.
    if (stored != 100 && s.kindCode == stored) s.kindCode = 100;
  } else {
    // Reverses the read translation, so 100 goes back to the device's stored code.
    std::uint32_t code = s.kindCode == 100 ? stored : s.kindCode;
    io.Byte(code);
  }
  io.Byte(s.pulsePeriods);
  io.Byte(s.valueQ);
  io.Byte(s.synchFrequency);
}

template <typename Io>
void WalkTcgPoints(Io& io, DeviceSettings& s) {
  // A local copy lets the same Byte call store the count when writing and receive the raw stored
  // count when reading, before it is clamped.
  std::uint32_t count = s.tcgPointCount;
  io.Byte(count);
  // Only kTcgPointLimit points fit the array. With a stored count of the limit plus 2, the reader
  // keeps the limit and skips the remaining two points.
  const std::uint32_t kept = std::min<std::uint32_t>(count, kTcgPointLimit);
  for (std::uint32_t i = 0; i < kept; ++i) {
    io.Float(s.tcgPoints[i].time);
    io.Float(s.tcgPoints[i].gain);
  }
  if constexpr (Io::kReading) {
    s.tcgPointCount = kept;
    // Each dropped point is two 4-byte floats, hence 8 bytes per point.
    io.Skip(8u * (count - kept));
  }
}

template <typename Io>
void WalkCommon(Io& io, DeviceSettings& s) {
  const std::int32_t v = io.Version();
  // The leading tag byte is read and discarded. The writer stores zero in its place.
  std::uint32_t tag = 0;
  io.Byte(tag);
  // Versions up to 0 store four fixed bytes for the variant text, and later versions a counted
  // text. Clearing the whole buffer before reading keeps the bytes after the four at zero.
  if (v <= 0) {
    if constexpr (Io::kReading) s.variantText.fill(0);
    io.Fixed(Field(s.variantText).first(4), 4);  // four characters; the field adds the zero
  } else {
    io.Counted(s.variantText);
  }
  // The title exists from version 2. Older records leave it cleared on reading and omit it on
  // writing.
  if (v >= 2)
    io.Counted(s.title);
  else if constexpr (Io::kReading)
    s.title.fill(0);
  io.Word(s.flagsA);
  io.Word(s.flagsB);
  WalkProbe(io, s);
  Tagged(io, s.objectCode, s.objectText);
  Tagged(io, s.materialCode, s.materialText);
  for (float* f : {&s.thickness, &s.radius, &s.attenuation, &s.speed}) io.Float(*f);
  // Nepers are not stored. They follow from the dB attenuation on each read.
  if constexpr (Io::kReading) s.attenuationNp = s.attenuation / kNeperDb;
  io.Byte(s.thresholdSwitches);
  io.Byte(s.gate1Method);
  io.Byte(s.gate1Threshold);
  io.Byte(s.gate2Method);
  io.Byte(s.gate2Threshold);
  for (float* f : {&s.gate1Begin, &s.gate1End, &s.gate2Begin, &s.gate2End, &s.delay,
                   &s.sweepDuration})
    io.Float(*f);
  io.Byte(s.s1);
  io.Byte(s.s2);
  io.Byte(s.tcgType);
  io.Byte(s.tcgMethod);
  io.Float(s.tcgBegin);
  io.Float(s.tcgEnd);
  io.Byte(s.tcgBefore);
  io.Byte(s.tcgAfter);
  io.Byte(s.tcgAmplitude);
  io.Word(s.tcgForm);
  WalkTcgPoints(io, s);
  io.Float(s.t1);
  io.Float(s.t2);
  io.Byte(s.t3);
  io.Byte(s.t4);
  io.Byte(s.gain);
  io.Float(s.requiredSensitivity);
  io.Float(s.sensitivityR);
  io.Float(s.actualSensitivity);
  for (std::uint32_t* b : {&s.gate1Threshold12, &s.gate1Threshold23, &s.surfaceCheck,
                           &s.additionalAmplification})
    io.Byte(*b);
  for (std::uint32_t* w : {&s.w1, &s.w2, &s.w3, &s.w4}) io.Word16(*w);
  io.Byte(s.w5);
  io.Byte(s.reject);
  io.Byte(s.w7);
}

template <typename Io>
void WalkDgsSetup(Io& io, DgsSetup& d) {
  Tagged(io, d.code1, d.text1);
  Tagged(io, d.reflectorType, d.text2);
  Tagged(io, d.materialCode, d.materialText);
  for (float* f : {&d.velocity, &d.attenuation, &d.d1, &d.d2, &d.reflectorDiameter})
    io.Float(*f);
  if constexpr (Io::kReading) {
    // Area and nepers are derived after reading, so they always match the diameter and attenuation
    // just read.
    d.reflectorArea = Area(d.reflectorDiameter);
    d.attenuationNp = d.attenuation / kNeperDb;
  }
}

// The TOFD settings carry the section without its last pair (E23, E24).
template <typename Io>
void WalkDgs(Io& io, DeviceSettings& s, bool lastPair = true) {
  io.Byte(s.probeListFlag);
  io.Float(s.equivalentDiameter);
  if constexpr (Io::kReading) s.equivalentArea = Area(s.equivalentDiameter);
  io.Float(s.maximumDistance);
  io.Byte(s.probeListIndex);
  // probeListValue is present only when the flag is non-zero. Reader and writer test the same
  // flag, so the layouts stay in step.
  if (s.probeListFlag != 0) io.Byte(s.probeListValue);
  WalkDgsSetup(io, s.dgs);
  io.Float(s.g1);
  io.Float(s.dgsCurveOffset);
  WalkDgsSetup(io, s.dgsInForce);
  for (float* f : {&s.e1, &s.e2, &s.singleGateBegin, &s.singleGateEnd, &s.e5, &s.e6})
    io.Float(*f);
  io.Byte(s.e7);
  io.Byte(s.e8);
  for (float* f : {&s.gainControlBegin, &s.gainControlEnd, &s.e9, &s.e10}) io.Float(*f);
  io.Byte(s.e11);
  io.Byte(s.e12);
  io.Float(s.e13);
  for (std::uint32_t* b : {&s.e14, &s.bandGates, &s.bandThreshold, &s.e15}) io.Byte(*b);
  io.Float(s.e16);
  io.Float(s.e17);
  if constexpr (Io::kReading) s.e17Milli = s.e17 * 0.001f;
  io.Byte(s.e18);
  io.Byte(s.e19);
  Tagged(io, s.materialLayerCode, s.materialLayerText);
  for (float* f : {&s.searchZoneBegin, &s.searchZoneEnd, &s.speedInLayer, &s.e20}) io.Float(*f);
  io.Byte(s.e21);
  io.Byte(s.e22);
  // The TOFD walk ends here, without e23 and e24.
  if (!lastPair) return;
  io.Float(s.e23);
  io.Float(s.e24);
}

// What the reader sets before the first row.
void StartSection(DeviceSettings& s) {
  // Before a read, the sample count is set to 320, the display state and flagsC are cleared and
  // strip paging is reset.
  s.sampleCount = 320;
  s.displayState = 0;
  s.flagsC = 0;
  scr_reset_strip_paging();
}

}  // namespace

std::uint8_t scr_device_kind() { return Screen().prefix.DeviceKind(); }

namespace {

// Reads with one walk of the layout; the position after it.
template <typename T, typename Walk>
std::size_t ReadWith(T& value, ByteReader& in, std::int32_t version, Walk walk) {
  SectionReader io(in, version);
  walk(io, value);
  // Returns the reader's position so the caller knows where the next part begins.
  return in.Position();
}

// Writes a copy with one or more walks of the layout.
template <typename T, typename... Walks>
void WriteWith(ByteWriter& out, const T& value, std::int32_t version, Walks... walks) {
  // The walks take non-const references, so writing works on a copy, which lets const settings be
  // passed in.
  T copy = value;
  SectionWriter io(out, version);
  (walks(io, copy), ...);
}

// Generic lambdas let ReadWith and WriteWith accept a walk that works with either Io type.
const auto kCommon = [](auto& io, DeviceSettings& s) { WalkCommon(io, s); };
const auto kDgs = [](auto& io, DeviceSettings& s) { WalkDgs(io, s); };
const auto kProbe = [](auto& io, DeviceSettings& s) { WalkProbe(io, s); };
const auto kSetup = [](auto& io, DgsSetup& d) { WalkDgsSetup(io, d); };

}  // namespace

std::size_t ReadSettingsSection(DeviceSettings& settings, ByteReader& in, std::int32_t version) {
  StartSection(settings);
  return ReadWith(settings, in, version, kCommon);
}

std::size_t ReadDgsSection(DeviceSettings& settings, ByteReader& in, std::int32_t version) {
  // A DGS section is the common part followed by the DGS part, read in that order from the same
  // reader.
  ReadSettingsSection(settings, in, version);
  return ReadWith(settings, in, version, kDgs);
}

std::size_t ReadTofdDgsPart(DeviceSettings& settings, ByteReader& in) {
  // Version 0 makes every text inside Tagged a fixed 12-byte field.
  SectionReader io(in, 0);
  WalkDgs(io, settings, false);
  return in.Position();
}

void WriteTofdDgsPart(ByteWriter& out, const DeviceSettings& settings) {
  DeviceSettings s = settings;
  SectionWriter io(out, 0);
  WalkDgs(io, s, false);
}

std::size_t ReadProbeBlock(DeviceSettings& settings, ByteReader& in, std::int32_t version) {
  return ReadWith(settings, in, version, kProbe);
}

std::size_t ReadDgsSetup(DgsSetup& setup, ByteReader& in, std::int32_t version) {
  return ReadWith(setup, in, version, kSetup);
}

std::size_t ReadPointTable(PointTable& table, ByteReader& in) {
  // Reads one 32-bit word for each entry of the table, whatever the record version.
  for (std::uint32_t& v : table) v = in.U32();
  return in.Position();
}

void WriteSettingsSection(ByteWriter& out, const DeviceSettings& settings, std::int32_t version) {
  WriteWith(out, settings, version, kCommon);
}

void WriteDgsSection(ByteWriter& out, const DeviceSettings& settings, std::int32_t version) {
  WriteWith(out, settings, version, kCommon, kDgs);
}

void WriteProbeBlock(ByteWriter& out, const DeviceSettings& settings, std::int32_t version) {
  WriteWith(out, settings, version, kProbe);
}

void WriteDgsSetup(ByteWriter& out, const DgsSetup& setup, std::int32_t version) {
  WriteWith(out, setup, version, kSetup);
}

void WritePointTable(ByteWriter& out, const PointTable& table) {
  for (std::uint32_t v : table) out.U32(v);
}

void scr_read_settings_record(const DeviceRecordHeader& header, std::string_view data) {
  DeviceSettings& s = Screen().settings;
  // The header is kept with the settings, so the writer can reuse its layoutVersion and write a
  // record back in the layout it was read in.
  s.header = header;
  ByteReader in(data);
  ReadDgsSection(s, in, static_cast<std::int32_t>(header.layoutVersion));
}

void scr_write_settings_record(ByteWriter& out) {
  const DeviceSettings& s = Screen().settings;
  WriteDgsSection(out, s, static_cast<std::int32_t>(s.header.layoutVersion));
}

void scr_bind_settings_records(std::vector<RuveloRecordType>& rows) {
  for (RuveloRecordType& row : rows) {
    // Only record types 256 and 257 get the settings handlers. Other rows keep their own.
    if (row.recordType != 256 && row.recordType != 257) continue;
    row.readHeaderAndData = scr_read_settings_record;
    row.writeHeaderAndData = scr_write_settings_record;
  }
}
