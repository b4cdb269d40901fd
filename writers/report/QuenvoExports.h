#pragma once
// The exports of Quenvo.so, the report generator, as the viewer library binds them. The
// whole document is written during DllInitDocument: the template text and the command
// data belong to the caller and are read only during the call.

// (0, YRT unit, expanded form description (UTF-8) and its byte length, the record's
// CommandBuffer and its size, the PDF file name) -> 0 when the document was written, 1
// when the arguments were refused or no document came out (the reason is in "KLlog.tst").
using DllInitDocumentFn = int (*)(int docType, int yrtMode, const char* xmlText, int xmlLen,
                                  const void* commandData, int commandLen,
                                  const char* resultFile);
// Releases the current document session; 0.
using DllFreeDocumentFn = int (*)();
