#pragma once
// The PDF writer behind Pagrix's exports: at most one open document in process-wide state.
// Every operation returns 0 on success and 1 on failure; a failure leaves its text as the
// library's last error text (kllog). No exception leaves these functions.
#include <string>

namespace pagrix {

// Saving of the document still open is not done here: a document that its caller left
// open is discarded (and the discarding logged) before the new one starts.
int InitDoc(const char* pdfPath);
int SectionBegin();
int GroupBegin(int key1, int key2);
int InsertString(const char* text, int key1, int key2);
int InsertMultiField(const char* text, int widthChars, int lines, int key1, int key2);
int InsertTable(const void* tableBlock, int len);
int InsertImage(const void* pixels, int len);
// Saves and frees the document; it is freed also when saving fails.
int CloseDoc();
// Copies the last error text (UTF-8, zero-terminated, cut to size - 1 bytes without
// splitting a character) and returns its full length in bytes.
int GetErrorText(char* buffer, int size);

// The code page name chosen by the "Number" of a "Languages.cfg": 1 and above 3 (and
// negative numbers) "CP1251", 2 and 3 "CP1252"; 0, no such line or no file: current.
std::string SelectEncoding(const std::string& languagesFile, const std::string& current);

}  // namespace pagrix
