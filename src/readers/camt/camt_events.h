#pragma once
// The expat event layer of the CAMT reader: the parser's callbacks turned into
// calls of the handler's start/end/characters, with local element names, and the
// guard that keeps every C++ exception out of expat.
//
// `Handler` derives from ExpatEvents<Handler> and defines
//   void start(const char* name, const char** attributes);
//   void end();                                   // endingName holds the name
//   void characters(const char* s, size_t length);
#include <expat.h>

#include <cstddef>
#include <cstring>
#include <exception>
#include <string_view>

#include "readers/camt/camt_grammar.h"

namespace tallymar::camt {

// Expat only knows a few encodings by name. After masking the parser sees ASCII
// alone, so any other single-byte declaration (windows-1252, ...) is read as Latin-1.
inline int XMLCALL singleByteEncoding(void*, const XML_Char*, XML_Encoding* info) {
  for (int i = 0; i < 256; ++i) info->map[i] = i;
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

template <class Handler>
struct ExpatEvents {
  XML_Parser parser = nullptr;
  std::exception_ptr failure;
  const char* endingName = "";  // valid while an end event is handled
  bool collecting = false;
  bool stopped = false;

  // Hands the parser's events to this handler.
  void attach(XML_Parser p) {
    parser = p;
    XML_SetUserData(parser, static_cast<Handler*>(this));
    XML_SetElementHandler(parser, &onStart, &onEnd);
    XML_SetCharacterDataHandler(parser, &onCharacters);
    XML_SetUnknownEncodingHandler(parser, &singleByteEncoding, nullptr);
  }

  static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<Handler*>(self)->guard([&](Handler& r) { r.start(name, attributes); });
  }
  static void XMLCALL onEnd(void* self, const XML_Char* name) {
    static_cast<Handler*>(self)->guard([name](Handler& r) {
      r.endingName = name;
      r.end();
    });
  }
  static void XMLCALL onCharacters(void* self, const XML_Char* s, int length) {
    Handler& r = *static_cast<Handler*>(self);
    if (!r.collecting || r.stopped) return;
    r.guard([&](Handler& rr) { rr.characters(s, static_cast<size_t>(length)); });
  }

  // No exception may cross expat: a failure is kept, the parser stopped, and the
  // failure raised again once the parse call has returned.
  template <class F>
  void guard(F&& f) {
    if (stopped) return;
    try {
      f(*static_cast<Handler*>(this));
    } catch (...) {
      failure = std::current_exception();
      stop();
    }
  }

  void stop() {
    if (!stopped) {
      stopped = true;
      XML_StopParser(parser, XML_FALSE);
    }
  }

  // Text is only wanted inside a leaf; elsewhere (line breaks and indentation between
  // elements) the text event returns at once. The handler stays set: setting and
  // clearing it at every leaf costs more than the few such events of a file.
  void setCollecting(bool on) { collecting = on; }

  // The element of `name`, whose length (prefix and all) goes to `length`.
  static Tok token(const char* name, size_t& length) {
    length = std::strlen(name);
    const std::string_view whole(name, length);
    // No known name holds a colon: a name found whole has no namespace prefix,
    // which most files never write. Else a prefix such as "ns2:" is dropped.
    const Tok found = tokenOf(whole);
    if (found != Tok::Other) return found;
    const size_t colon = whole.rfind(':');
    return colon == std::string_view::npos ? Tok::Other : tokenOf(whole.substr(colon + 1));
  }
  static Tok token(const char* name) {
    size_t length;
    return token(name, length);
  }
};

}  // namespace tallymar::camt
