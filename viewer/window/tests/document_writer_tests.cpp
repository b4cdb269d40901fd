// The viewer library's binding of the report generator, against a recording stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileIO.h"
#include "runtime/KLLog.h"
#include "testsupport/TempDir.h"
#include "viewer/DocumentWriter.h"
#include "viewer/LibraryFolder.h"

namespace {

// Returns the file's lines without their line ends; a missing file gives an empty list.
std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(DocumentWriter, BindsQuenvoPassesTheSevenValuesAndLogsItsHeaderOnce) {
  TempDir dir;
  // Library lookup and log both point at the empty temporary folder, so no Quenvo.so can be bound
  // yet.
  viewer::SetLibraryFolderOverride(dir.Path());
  kllog::ThisModule().SetFolder(dir.Path());
  // Nothing to bind yet: both calls refuse without calling anything.
  EXPECT_EQ(viewer::bind_document_writer(), 1);
  EXPECT_EQ(viewer::document_writer_init(0, 0, "x", 1, "c", 1, "a.pdf"), 1);
  EXPECT_EQ(viewer::document_writer_free(), 1);

  std::filesystem::copy_file(KL_RECORDING_QUENVO, dir.File("Quenvo.so"));
  ASSERT_EQ(viewer::bind_document_writer(), 0);
  const std::string xml = "<Record><Section name=\"sImage\"/></Record>";
  const std::string command(45, 'c');
  EXPECT_EQ(viewer::document_writer_init(0, 2, xml.data(), static_cast<int>(xml.size()),
                                         command.data(), 45, "/tmp/a.pdf"),
            0);
  EXPECT_EQ(viewer::document_writer_free(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("KLlog.tst")));
  // Two refused documents: one header entry and nothing else.
  platform::WriteFileAtomic(dir.File("quenvo_result.txt"), "1");
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(viewer::document_writer_init(0, 1, xml.data(), static_cast<int>(xml.size()),
                                           command.data(), 45, "/tmp/b.pdf"),
              1);
  // Each call line holds: document type, mode, template bytes (41), whether the template names
  // sImage, command bytes, whether the result file existed, and the path.
  EXPECT_EQ(Lines(dir.File("quenvo_calls.txt")),
            (std::vector<std::string>{"0 2 41 1 45 0 /tmp/a.pdf", "free",
                                      "0 1 41 1 45 0 /tmp/b.pdf", "0 1 41 1 45 0 /tmp/b.pdf"}));
  std::string log;
  ASSERT_TRUE(platform::ReadFileBytes(dir.File("KLlog.tst"), log));
  EXPECT_EQ(log.rfind("Log by: ", 0), 0u);
  // The first line end is one byte before the end of the log, so the two refusals left a single
  // header entry.
  EXPECT_EQ(log.find('\n'), log.size() - 2);
  // Cleared so that later tests look for libraries in the usual folder.
  viewer::SetLibraryFolderOverride("");
}

}  // namespace
