/*
 * Declared inline constexpr, so every file that includes this shares one definition of each
 * pointer. The texts reach the user through ShowMessageText, or through Failed and StoreError,
 * when an operation stops early.
 */
#pragma once
// The failure texts of the device session and the instrument paths its operations share.
namespace device {

inline constexpr const char* kNoLink = "Нет связи с прибором по USB!";
inline constexpr const char* kNoConfig = "Не получена конфигурация прибора!";
inline constexpr const char* kNoListing = "Невозможно получить список каталога!";
inline constexpr const char* kNotRead = "Файл из прибора не считан!";
inline constexpr const char* kNotWritten = "Файл в прибор не записан!";
inline constexpr const char* kNotExecutable = "Невозможно сделать исполняемым!";
// Shown by UpdateFromPackage when ParseUpdatePackage refuses the file, before anything is sent to
// the instrument.
inline constexpr const char* kNotPackage = "Файл не является пакетом обновления!";
inline constexpr const char* kNoReserve = "Не удалось создать резервную копию!";
inline constexpr const char* kNotInstalled = "Не удалось установить пакет обновления!";
inline constexpr const char* kNotDeleted = "Не удалось удалить файлы установки!";
inline constexpr const char* kNoRestart = "Прибор не ответил после перезапуска!";
// The section name the package parser looks for, and the folder of "config_info.dat" on the
// instrument; it has no trailing slash, so its users add "/" themselves.
inline constexpr const char* kProgFolder = "/tmp/prog";
inline constexpr const char* kInfoFile = "info.dat";

}  // namespace device
