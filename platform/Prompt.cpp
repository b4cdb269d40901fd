/*
 * Holds the process-wide message handlers and the text lookup. Each Show call copies its handler
 * under the mutex and calls it outside the lock, so a handler may show a message or install
 * another one without deadlock. Error and captioned messages without a handler of their own fall
 * back to ShowMessage, which falls back to standard error.
 */
#include "platform/Prompt.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace platform {
namespace {
std::mutex g_mutex;
MessageHandler g_handler;
MessageHandler g_error;
CaptionedMessageHandler g_captioned;
// A plain function pointer kept atomic, so LookupText reads it without taking the mutex.
std::atomic<TextLookup> g_lookup{nullptr};
}  // namespace

void ShowMessage(const std::string& text) {
  MessageHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    handler = g_handler;
  }
  if (handler) {
    // An exception from a handler is swallowed, so showing a message never throws back into the
    // caller.
    try {
      handler(text);
    } catch (...) {
    }
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}

// The previous handler is returned so that a caller can put it back when it is done.
MessageHandler SetMessageHandler(MessageHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  MessageHandler old = std::move(g_handler);
  g_handler = std::move(handler);
  return old;
}

void ShowErrorMessage(const std::string& text) {
  MessageHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    handler = g_error;
  }
  if (!handler) return ShowMessage(text);
  try {
    handler(text);
  } catch (...) {
  }
}

MessageHandler SetErrorMessageHandler(MessageHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  MessageHandler old = std::move(g_error);
  g_error = std::move(handler);
  return old;
}

void ShowCaptionedMessage(const std::string& caption, const std::string& text) {
  CaptionedMessageHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    handler = g_captioned;
  }
  // The caption is lost on this fallback.
  if (!handler) return ShowMessage(text);
  try {
    handler(caption, text);
  } catch (...) {
  }
}

CaptionedMessageHandler SetCaptionedMessageHandler(CaptionedMessageHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  CaptionedMessageHandler old = std::move(g_captioned);
  g_captioned = std::move(handler);
  return old;
}

std::string LookupText(const std::string& key, const std::string& builtIn) {
  // errno stays as it was: the caller names the system's reason after the text.
  const int code = errno;
  const TextLookup lookup = g_lookup.load();
  std::string text = lookup ? lookup(key, builtIn) : builtIn;
  errno = code;
  return text;
}

TextLookup SetTextLookup(TextLookup lookup) { return g_lookup.exchange(lookup); }

}  // namespace platform
