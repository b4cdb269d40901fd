#pragma once
// The names a built shared library exports, as `nm -D --defined-only` lists them, without
// the entries that the linker and the sanitizer runtimes add on their own.
#include <cstdio>
#include <set>
#include <string>

// False when nm cannot be run or fails.
inline bool ExportedNames(const std::string& library, std::set<std::string>& names) {
  const std::string command = "nm -D --defined-only '" + library + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char line[512];
  while (fgets(line, sizeof line, pipe)) {
    std::string s(line);
    std::string name = s.substr(s.find_last_of(' ') + 1);
    name.erase(name.find_last_not_of("\r\n") + 1);
    if (name.rfind("_init", 0) == 0 || name.rfind("_fini", 0) == 0 ||
        name.rfind("__asan", 0) == 0 || name.rfind("__odr_asan", 0) == 0 ||
        name.rfind("__ubsan", 0) == 0 || name.rfind("__sancov", 0) == 0)
      continue;
    names.insert(name);
  }
  return pclose(pipe) == 0;
}

// The twelve exports of the decoder plug-in contract.
inline const std::set<std::string> kDecoderContractExports = {
    "DllInitRecord",        "DllGetParameters",         "DllGetParametersSize",
    "DllInitRecordHeader",  "DllGetRecordHeaderFields", "DllGetRecordHeaderFieldsSize",
    "DllGetDefectImage",    "DllGetDefectImageSize",    "DllDoWork",
    "DllSetYRT",            "DllFree",                  "DllGetSerializedRecord"};

// What a plug-in of this system exports: the contract's twelve and the entry of the
// program's own host.
inline const std::set<std::string> kDecoderPluginExports = [] {
  std::set<std::string> names = kDecoderContractExports;
  names.insert("DllInitLentRecord");
  return names;
}();
