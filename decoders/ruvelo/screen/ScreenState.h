#pragma once
// The renderer's state as a whole: every block of the screen renderer, once per loaded
// plug-in. Reset to its freshly loaded form with scr_reset_state.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "decoders/common/DeviceRecord.h"
#include "decoders/ruvelo/screen/ChannelStore.h"
#include "decoders/ruvelo/screen/DeviceSettings.h"
#include "decoders/ruvelo/screen/EddyCurrent.h"
#include "decoders/ruvelo/screen/ProtocolScreen.h"
#include "decoders/ruvelo/screen/RecordInfo.h"
#include "decoders/ruvelo/screen/ScanRecords.h"
#include "decoders/ruvelo/screen/ScannerZones.h"
#include "decoders/ruvelo/screen/StripScreen.h"
#include "decoders/ruvelo/screen/WheelZones.h"
#include "decoders/ruvelo/screen/ScreenDraw.h"
#include "decoders/ruvelo/screen/ScreenItems.h"
#include "decoders/ruvelo/screen/ScreenResources.h"
#include "decoders/ruvelo/screen/ScreenWindows.h"
#include "decoders/ruvelo/screen/Thickness.h"
#include "decoders/ruvelo/screen/VideoFrame.h"
#include "decoders/ruvelo/screen/ZeroedBuffer.h"

struct RendererState {
  // Errors.
  int readError = 0;
  int errorCode = 0;

  // The record scr_set_record copied (the plug-in has the renderer read its own bytes of
  // the record instead) and what reading it gave.
  std::string record;
  DeviceRecordPrefix prefix;
  DeviceRecordHeader header;
  std::array<std::uint8_t, 4096> dataBlock{};
  RecordInfo info;
  ShortReport shortReport;

  // Settings of the current channel and the readout selection.
  DeviceSettings settings;
  int yrt = 0;
  ShownEcho echo;

  // Resources.
  ResourceSlot index;
  std::array<ResourceSlot, kKindSlots> slots;
  std::vector<TextStyle> styles;

  // Frame buffer and drawing state.
  ZeroedVector<std::uint32_t> frame = ZeroedVector<std::uint32_t>(kFramePixels);
  DrawState draw;

  // Items.
  ItemDescriptor descriptor;

  // Windows.
  std::array<ScreenWindow, 2> windows;
  std::uint32_t windowFlags = 0;
  int currentWindow = 0;
  bool windowsSetUp = false;
  std::array<int, 3> markerWidths{};  // glyph widths of codes 161, 162, 182

  // Flaw-detector screens and records.
  ProtocolScreenState protocol;
  ProtocolRecord protocolRecord;
  ThicknessSettings thickness;
  ChannelStore channels;
  EddySettings eddy;
  EddyScreen eddyScreen;
  VideoFrame video;
  // Scanner screens.
  ScannerState scanner;
  ScanScreens scans;
  StripState strip;
  WheelState wheel;
};

RendererState& Screen();
