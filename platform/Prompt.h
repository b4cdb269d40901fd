#pragma once
#include <functional>
#include <string>

namespace platform {

// The one door through which library code shows a plain message to the operator.
// The GUI installs a handler that opens a message box; tests install one that records
// the texts. Without a handler the text goes to standard error.
using MessageHandler = std::function<void(const std::string&)>;

void ShowMessage(const std::string& text);

// Installs a handler and returns the previous one.
MessageHandler SetMessageHandler(MessageHandler handler);

// A message that tells of a failure, shown as an error where a handler for such messages
// is installed; otherwise it goes through ShowMessage.
void ShowErrorMessage(const std::string& text);

// Installs a handler and returns the previous one.
MessageHandler SetErrorMessageHandler(MessageHandler handler);

// A message whose box has a title of its own. Where no handler for such messages is
// installed, the text alone goes through ShowMessage.
using CaptionedMessageHandler =
    std::function<void(const std::string& caption, const std::string& text)>;

void ShowCaptionedMessage(const std::string& caption, const std::string& text);

// Installs a handler and returns the previous one.
CaptionedMessageHandler SetCaptionedMessageHandler(CaptionedMessageHandler handler);

// The words of this layer's own texts (why a file could not be read or written) in the
// operator's language: the program's dictionary gives the text of the key, or the built-in
// text when it has none. Without a lookup installed the built-in text stands. The lookup
// leaves errno as it was.
using TextLookup = std::string (*)(const std::string& key, const std::string& builtIn);

std::string LookupText(const std::string& key, const std::string& builtIn);

// Installs a lookup (null: none) and returns the previous one.
TextLookup SetTextLookup(TextLookup lookup);

}  // namespace platform
