#pragma once
// The settings of one channel as the Ruvelo instruments keep them: what the settings
// section of a flaw-detector record holds, and the values the renderer derives from them.
// Texts are Windows-1251 bytes in fixed fields (a text that fills its field has no zero).
// Parameter keys that report a field are named beside it.
#include <array>
#include <cstdint>

#include "decoders/common/DeviceRecord.h"

// Flags word A.
enum : std::uint32_t {
  kFlagCurvedSurface = 0x1,       // psusCurveOn
  kFlagCurveType = 0x2,           // psusCurveType: the outer case of the curved geometry
  kFlagGrazing = 0x4,             // the beam only touches the inner circle
  kFlagDgsOn = 0x8,               // psusARD
  kFlagDgsEvaluation = 0x10,      // gate results are sized as equivalent reflectors
  kFlagRadioSignal = 0x20,        // psusRadioSignal
  kFlagGainControl = 0x40,        // psusIsARUOn
  kFlagEnvelope = 0x80,
  kFlagExpandedSweep = 0x100,
  kFlagSweepFollowsGates = 0x200,
  kFlagSingleGate = 0x400,
  kFlagAddAmplification = 0x800,  // psusIsAddAmpl
  kFlagBeamPathBand = 0x1000,
  kFlagFixedLegs = 0x4000,        // the leg time is kept as it is
  kFlagTcgOn = 0x8000,            // psusVRChOn
  kFlagThirdTrace = 0x10000000,
};

// Flags word C.
constexpr std::uint32_t kFlagImmersion = 0x20;  // psusImmersOn
// Display state word: bit 31 selects the TOFD drawing of the protocol screen.
constexpr std::uint32_t kDisplayTofd = 0x80000000u;
constexpr std::uint32_t kDisplaySkipTail = 0x10;       // the recomputation stops after the curves
constexpr std::uint32_t kDisplayKeepEnvelope = 0x20;   // a gain change keeps the envelope
constexpr std::uint32_t kDisplayPeakHold = 0x40;
constexpr std::uint32_t kDisplayShear = 0x80;          // the transverse velocity is in use
constexpr std::uint32_t kDisplayShearInForce = 0x100;  // the same for the set-up in force
constexpr std::uint32_t kDisplayNoGateSearch = 0x400;
// Flags word C: bit 0x1 the record carries its own results; 0x200 the trace result is shown.
constexpr std::uint32_t kFlagOwnResults = 0x1;
constexpr std::uint32_t kFlagShowTraceResult = 0x200;

constexpr int kTcgPointLimit = 64;
constexpr int kSamples = 320;
constexpr int kDgsRows = 14;
constexpr int kDgsColumns = 22;
constexpr int kReferenceReflectors = 3;

// One measured echo (56 bytes, stored in the protocol records as fourteen 32-bit values).
struct EchoResult {
  std::int32_t index = 0;
  std::int32_t amplitude = 0;
  float time = 0;       // µs
  float path = 0;       // beam path R, mm
  float depth = 0;      // Y, mm, folded into the wall
  float surface = 0;    // X, mm, from the probe's front edge
  std::int32_t legs = 0;
  float unfolded = 0;   // mm
  float level = 0;      // dB
  float excess = 0;     // dB over level curve 1; -128 without a measurement
  float sensitivity = 0;  // dB
  std::int32_t dgsStatus = 0;  // the equivalent reflector: 0 found, 1 below, 2 above, 3 none
  float dgsArea = 0;           // mm²
  float dgsDiameter = 0;       // mm
};
static_assert(sizeof(EchoResult) == 56);

// The fine position of one echo; positions and windows count ticks of 1/30 µs.
struct PeakRecord {
  std::uint32_t status = 0;
  float fineTime = 0;
  std::int32_t amplitude = 0;
  std::int32_t windowStart = 0;
  std::int32_t windowEnd = 0;
  std::int32_t peakPosition = 0;  // half ticks
  std::int32_t before = 0;
  std::int32_t peak = 0;
  std::int32_t after = 0;
};

struct DgsSetup {
  std::uint32_t code1 = 0;
  std::array<std::uint8_t, 52> text1{};
  std::uint32_t reflectorType = 0;  // psusArdRefl (current set-up)
  std::array<std::uint8_t, 52> text2{};
  std::uint32_t materialCode = 0;
  std::array<std::uint8_t, 52> materialText{};
  float velocity = 0;     // m/s
  float attenuation = 0;  // dB
  float d1 = 0;
  float d2 = 0;
  float reflectorDiameter = 0;  // psusArdReflD, mm
  // Derived.
  float reflectorArea = 0;
  float attenuationNp = 0;
};

struct TcgPoint {
  float time = 0;  // µs
  float gain = 0;  // dB
};

// The DGS calculation's work area: its copy of the probe, the limits, the diagram and
// its results, and the reference reflector list.
struct DgsWork {
  // The probe as the last calculation took it.
  float frequency = 0;
  float velocity = 0;  // m/s
  float angle = 0;
  float attenuation2 = 0;
  float delay = 0;
  float sideA = 0;
  float sideB = 0;
  std::uint32_t shape = 0;
  // Validity limits.
  float attenuationLow = 0, attenuationHigh = 99.9f;
  float velocityLow = 300, velocityHigh = 30000;
  float angleLow = 0, angleHigh = 90;
  std::uint32_t listProbeScheme = 0;
  // The diagram.
  std::int32_t rows = kDgsRows, columns = kDgsColumns, depth = kReferenceReflectors;
  std::array<float, kDgsRows> areas{};
  std::array<float, kDgsColumns> distances{};
  std::array<std::array<float, kDgsColumns>, kDgsRows> table{};
  std::array<float, kDgsColumns> row{};  // interpolated for the equivalent reflector
  // Results.
  float nearField = 0;
  float diameter = 0;
  float wedgePath = 0;
  float pathCorrection = 0;
  float minDiameter = 0, maxDiameter = 0, minArea = 0, maxArea = 0;
  std::int32_t selectable = 0;
  // Reference reflectors 1 to 3: kind 1 marks one usable on a curved surface.
  std::array<std::uint32_t, kReferenceReflectors> kinds{};
  std::array<DgsSetup, kReferenceReflectors> reflectors{};
};

struct DeviceSettings {
  // The header of the record the settings came from.
  DeviceRecordHeader header;
  // The channel of a multi-channel record: its number and name (at most 9 bytes).
  std::uint32_t channelNumber = 0;
  std::array<std::uint8_t, 10> channelName{};

  // Texts and codes.
  std::array<std::uint8_t, 14> variantText{};  // psusTypicalVariantNumber
  std::array<std::uint8_t, 210> title{};
  std::uint32_t objectCode = 0;  // psusObject
  std::array<std::uint8_t, 52> objectText{};
  std::uint32_t materialCode = 0;  // pMaterial
  std::array<std::uint8_t, 52> materialText{};
  std::uint32_t materialLayerCode = 0;  // psusMaterialLayer
  std::array<std::uint8_t, 52> materialLayerText{};
  std::array<std::uint8_t, 12> probeNumberText{};  // psusPECNumber

  // Flags.
  std::uint32_t flagsA = 0;
  std::uint32_t flagsB = 0;
  std::uint32_t flagsC = 0;
  std::uint32_t thresholdSwitches = 0;  // psusVS1Threshold2/3, psusVS2Threshold2/3
  std::uint32_t displayState = 0;

  // Probe.
  std::uint32_t probeP1 = 0;
  std::uint32_t probeShape = 0;  // psusPEForm
  float sideA = 0;               // psusPESizeA
  float sideB = 0;               // psusPESizeB
  float arrow = 0;               // psusArrow
  float inputAngle = 0;          // psusInputAngle
  float probeP2 = 0;
  float probeP3 = 0;
  float probeDelay = 0;             // psusDelayTimeInPEC
  std::uint32_t probeType = 0;      // psusType
  std::uint32_t probeScheme = 0;    // psusShemePEC
  std::uint32_t senderChannel = 1;  // psusSenderChannel
  std::uint32_t receiverChannel = 1;  // psusReceiverChannel
  std::uint32_t detection = 0;        // psusDetection
  std::uint32_t pulseAmplitude = 0;   // psusAmplitude
  float frequency = 0;                // psusFrequency, MHz
  float frequencyAtLoad = 0;
  std::uint32_t kindCode = 0;
  std::uint32_t pulsePeriods = 0;  // psusPeriodesZondImpulse
  std::uint32_t valueQ = 0;
  std::uint32_t synchFrequency = 0;  // psusActualSynchFreq

  // Object and material.
  float thickness = 0;      // psusThickness
  float radius = 0;         // psusRadius
  float attenuation = 0;    // psusFadingDb
  float attenuationNp = 0;  // psusFadingNp
  float speed = 0;          // psusSpeed, m/s

  // Gates.
  std::uint32_t gate1Method = 0;     // psusVS1Method
  std::uint32_t gate1Threshold = 0;  // psusVS1Threshold1
  std::uint32_t gate2Method = 0;     // psusVS2Method
  std::uint32_t gate2Threshold = 0;  // psusVS2Threshold1
  float gate1Begin = 0;              // psusVS1Begin
  float gate1End = 0;                // psusVS1End
  float gate2Begin = 0;              // psusVS2Begin
  float gate2End = 0;                // psusVS2End
  std::uint32_t gate1Threshold12 = 0;  // psusVS1Threshold12
  std::uint32_t gate1Threshold23 = 0;  // psusVS1Threshold23

  // Sweep.
  float delay = 0;          // psusDelay
  float sweepDuration = 0;  // psusSweepDuration
  std::uint32_t s1 = 0;
  std::uint32_t s2 = 0;

  // Time-corrected gain.
  std::uint32_t tcgType = 0;       // psusVRChType
  std::uint32_t tcgMethod = 0;     // psusVRChMethod
  float tcgBegin = 0;              // psusVRChBegin
  float tcgEnd = 0;                // psusVRChEnd
  std::uint32_t tcgBefore = 0;     // psusVRChBefore
  std::uint32_t tcgAfter = 0;      // psusVRChAfter
  std::uint32_t tcgAmplitude = 0;  // psusVRChAmplitude
  std::uint32_t tcgForm = 0;       // psusVRChForm
  std::uint32_t tcgPointCount = 0;
  std::array<TcgPoint, kTcgPointLimit> tcgPoints{};
  float t1 = 0;
  float t2 = 0;
  std::uint32_t t3 = 0;
  std::uint32_t t4 = 0;

  // Gain.
  std::uint32_t gain = 0;                 // psusAmplification
  float requiredSensitivity = 0;          // psusRequiredSensitivity
  float sensitivityR = 0;
  float actualSensitivity = 0;            // psusActualSensitivity
  std::uint32_t surfaceCheck = 0;         // psusSurfaceCheck
  std::uint32_t additionalAmplification = 0;  // psusAdditionalAmplification
  std::uint32_t reject = 0;               // psusReject

  // Screen values.
  std::uint32_t w1 = 0;  // screen range start (samples)
  std::uint32_t w2 = 0;  // screen range length (samples)
  std::uint32_t w3 = 0;
  std::uint32_t w4 = 0;
  std::uint32_t w5 = 0;
  std::uint32_t w7 = 0;

  // DGS section.
  std::uint32_t probeListFlag = 0;
  float equivalentDiameter = 0;  // psusEquivDiameterARD
  float equivalentArea = 0;      // psusEquivAreaARD
  float maximumDistance = 0;     // psusMaximusDistance
  std::uint32_t probeListIndex = 0;
  std::uint32_t probeListValue = 0;
  DgsSetup dgs;         // the current set-up
  DgsSetup dgsInForce;  // the set-up of the last DGS calculation
  float dgsCurveOffset = 0;
  float g1 = 0;
  float e1 = 0, e2 = 0;
  float singleGateBegin = 0;  // µs
  float singleGateEnd = 0;    // µs
  float e5 = 0, e6 = 0;
  std::uint32_t e7 = 0, e8 = 0;
  float gainControlBegin = 0;  // psusARUBegin
  float gainControlEnd = 0;    // psusARUEnd
  float e9 = 0, e10 = 0;
  std::uint32_t e11 = 0, e12 = 0;
  float e13 = 0;
  std::uint32_t e14 = 0;
  std::uint32_t bandGates = 0;      // 0 none, 1 gate 1, 2 gate 2, 3 both
  std::uint32_t bandThreshold = 0;  // %
  std::uint32_t e15 = 0;
  float e16 = 0;
  float e17 = 0;
  float e17Milli = 0;  // E17 x 0.001
  std::uint32_t e18 = 0, e19 = 0;
  float searchZoneBegin = 0;  // psusSearchZoneBegin
  float searchZoneEnd = 0;    // psusSearchZoneEnd
  float speedInLayer = 0;     // psusSpeedInLayer
  float e20 = 0;
  std::uint32_t e21 = 0, e22 = 0;
  float e23 = 0, e24 = 0;

  // Derived by the recomputation.
  std::int32_t sampleCount = 320;
  float soundVelocity = 0;  // mm/µs
  float sinAngle = 0;
  float cosAngle = 1;
  float previousAngle = 0;
  float legTime = 0;  // µs
  std::int32_t measuringScheme = 0;  // gate 1 method + gate 2 method
  std::int32_t schemeValue = 0;      // the rating of the gates by the measuring scheme
  std::int32_t frequencyIndex = 5;   // 100: the frequency entered by the user
  std::uint32_t probeSchemeCopy = 0;
  float syncFrequency = 0;  // MHz, derived from the probe frequency
  float reflectorTime = 0;  // the reference reflector's echo time, µs
  // E1, E2 hold the angle limits of the set-up in force; E5 to E8 its sweep block (delay,
  // duration, automatic flag, delay kind); E9 to E12 the gate-following sweep block
  // (start, length, flag, kind); E14 the sweep mode. The first sweep block is delay,
  // sweep duration, S1 (automatic flag) and S2 (delay kind).

  // The sweep window.
  std::int32_t compression = 0;  // 0, 1, 2, 4, 5, 6
  std::int32_t sweepStep = 1;
  float sweepStart = 0;  // µs
  float sweepEnd = 0;
  float sweepLength = 0;
  float expandedDuration = 0;

  // Curved-surface geometry.
  float effectiveThickness = 0;
  std::int32_t curvedOuter = 0;
  std::int32_t curvedGrazing = 0;
  std::int32_t legCount = 0;
  float legCountFloat = 0;
  float curvedRatio = 0;  // T / R
  float legAngle = 0;     // central angle of a leg, radians
  float legChord = 0;     // in units of R

  // Gates, levels and the trace.
  std::int32_t gate1First = 1, gate1Last = 0;
  std::int32_t gate2First = 1, gate2Last = 0;
  std::int32_t gate1Level = 0;  // threshold amplitude
  std::int32_t gate2Level = 0;
  std::uint32_t gate1Word = 0, gate2Word = 0;
  std::int32_t rejectLevel = 0;
  std::int32_t gainControlFirst = 1, gainControlLast = 0;
  float zoneLevel = 0, zoneBegin = 0, zoneEnd = 0;  // the zone of the A-scan protocol
  std::int32_t zoneFirst = 1, zoneLast = 0;
  std::int32_t envelopeGates = 0;  // 1 gate 1, 2 gate 2, 3 outside both
  std::int32_t traceSearchStart = 0, traceSearchLength = 15;
  std::int32_t traceSearchFirst = 0, traceSearchEnd = 0;
  std::int32_t traceLevelPercent = 50, traceLevel = 0;
  std::int32_t maximumSample = 0;
  std::array<std::int32_t, kSamples> trace{};
  std::array<std::int32_t, kSamples> envelope{};
  std::array<float, kSamples> curveTable{};   // dB
  std::array<float, kSamples> tcgOffset{};    // dB: the per-sample gain correction
  std::array<std::int32_t, kSamples> tcgGain{};
  std::array<std::int32_t, kSamples> tcgDisplay{};  // 0 to 255
  std::array<std::int32_t, kSamples> level1{}, level2{}, level3{};
  std::array<std::int32_t, kSamples> gateMap{};
  std::int32_t curveFirst = 1, curveLast = 0;
  float pointTimeFirst = 0, pointTimeLast = 0;
  EchoResult gateResult;
  EchoResult traceResult;
  EchoResult shownResult;
  std::array<PeakRecord, 3> peaks{};  // gate 1, gate 2, trace

  DgsWork dgsWork;

  // The scan strip (B-scan and TOFD); E15 holds the strip options, E18 the colouring mode
  // and E19 the threshold percentage.
  std::int32_t scanningFlags = 0;
  std::int32_t stripZoom = 0;        // z: a strip column shows z + 1 stored columns
  std::int32_t columnsPerStrip = 1;  // z + 1
  float scrollPosition = 0;
  std::int32_t storedColumns = 0;
  std::int32_t firstColumnCoordinate = 0;
  std::int32_t currentColumnCopy = 0;

  // The TOFD section.
  std::array<std::uint8_t, 12> tofdProbeType{};  // psusScanerTypePEP
  std::array<std::uint8_t, 12> tofdProbe1{};     // psusScanerPEP1
  std::array<std::uint8_t, 12> tofdProbe2{};     // psusScanerPEP2
  float tofdDepth = 0;                           // psusScanerDepth
  float tofdAngle = 0;                           // psusScanerUgol
  float probeSpacing = 0;                        // psusScanerSpace, mm
  float timeOrigin = 0;                          // psusTimeBegin, µs
  float coordinateScale = 0;                     // psusBRazvScale, mm per stored column
  float stripValue = 0;
  std::uint32_t protocolP = 0;
  std::array<std::uint8_t, 12> protocolQ{};
  std::uint32_t protocolR = 0;
  std::array<std::uint8_t, 12> protocolS{};
  std::array<std::uint32_t, kSamples> thirdTrace{};
  std::array<std::uint32_t, kSamples> fourthTrace{};
};
