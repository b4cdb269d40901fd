#pragma once
// The viewer library's binding of the report generator Quenvo.so of the program folder:
// loaded by each binding and kept loaded, its two exports bound by name.
namespace viewer {

// 0 when Quenvo.so is loaded with both exports; 1 (and nothing bound) when it cannot be.
int bind_document_writer();
// 1 when Quenvo is not bound; otherwise DllInitDocument with the same seven values. A
// result other than 0 makes the library's log write its header entry (once a process).
int document_writer_init(int docType, int yrtMode, const char* xmlText, int xmlLen,
                         const void* commandData, int commandLen, const char* resultFile);
// 1 when Quenvo is not bound; otherwise DllFree and 0.
int document_writer_free();

}  // namespace viewer
