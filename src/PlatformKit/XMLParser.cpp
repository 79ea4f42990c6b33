#include "PlatformKit/XMLParser.h"

#include <expat.h>
#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <exception>
#include <memory>

namespace kiv::platform {

void XMLParserDelegate::didStartElement(const std::string&, const std::map<std::string, std::string>&) {}
void XMLParserDelegate::foundCharacters(std::string_view) {}
void XMLParserDelegate::didEndElement(const std::string&) {}
void XMLParserDelegate::foundCDATA(std::string_view) {}

namespace {

struct Session {
    XML_Parser parser;
    XMLParserDelegate& delegate;
    bool inCDATA = false;
    std::string cdata;
    std::exception_ptr failure;

    // Exceptions must not unwind through expat's C frames: keep the first and stop.
    template <typename F>
    void guarded(F&& f) {
        if (failure) return;
        try {
            f();
        } catch (...) {
            failure = std::current_exception();
            XML_StopParser(parser, XML_FALSE);
        }
    }
};

Session& session(void* data) { return *static_cast<Session*>(data); }

void onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& s = session(data);
    s.guarded([&] {
        std::map<std::string, std::string> map;
        for (const XML_Char** a = attributes; *a; a += 2) map.emplace(a[0], a[1]);
        s.delegate.didStartElement(name, map);
    });
}

void onEnd(void* data, const XML_Char* name) {
    auto& s = session(data);
    s.guarded([&] { s.delegate.didEndElement(name); });
}

void onCharacters(void* data, const XML_Char* text, int length) {
    auto& s = session(data);
    s.guarded([&] {
        if (s.inCDATA)
            s.cdata.append(text, static_cast<size_t>(length));
        else
            s.delegate.foundCharacters(std::string_view(text, static_cast<size_t>(length)));
    });
}

void onCDATAStart(void* data) {
    auto& s = session(data);
    s.inCDATA = true;
    s.cdata.clear();
}

void onCDATAEnd(void* data) {
    auto& s = session(data);
    s.inCDATA = false;
    s.guarded([&] { s.delegate.foundCDATA(s.cdata); });
    s.cdata.clear();
}

// expat knows UTF-8, UTF-16, ISO-8859-1 and US-ASCII itself. Any other single-byte encoding that
// ICU has a converter for (windows-1252, say) is described to it as a byte table.
int onUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &status);
    if (U_FAILURE(status)) return XML_STATUS_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> hold(converter, &ucnv_close);
    if (ucnv_getMaxCharSize(converter) != 1) return XML_STATUS_ERROR;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return XML_STATUS_ERROR;
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const char* source = &byte;
        UChar out[4];
        UChar* target = out;
        status = U_ZERO_ERROR;
        ucnv_reset(converter);
        ucnv_toUnicode(converter, &target, out + 4, &source, source + 1, nullptr, true, &status);
        // A byte the encoding leaves unassigned is malformed in the document.
        info->map[b] = U_SUCCESS(status) && target - out == 1 && !U16_IS_SURROGATE(out[0]) ? out[0] : -1;
    }
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

struct ParserFree {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

bool XMLParser::parse(std::string_view document, XMLParserDelegate& delegate) {
    // No namespace processing: the parser made without a separator hands over qualified names.
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser) throw std::bad_alloc();
    Session s{parser.get(), delegate};
    XML_SetUserData(parser.get(), &s);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onCharacters);
    XML_SetCdataSectionHandler(parser.get(), onCDATAStart, onCDATAEnd);
    XML_SetUnknownEncodingHandler(parser.get(), onUnknownEncoding, nullptr);
    // Without an external-entity handler expat skips every external general entity; parameter
    // entities are never read either, so nothing outside the document is fetched.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    constexpr size_t chunk = size_t{1} << 30;  // expat takes an int length
    bool ok = true;
    size_t offset = 0;
    do {
        const size_t length = std::min(chunk, document.size() - offset);
        const bool last = offset + length == document.size();
        if (XML_Parse(parser.get(), document.data() + offset, static_cast<int>(length), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            ok = false;
            break;
        }
        offset += length;
    } while (offset < document.size());
    if (s.failure) std::rethrow_exception(s.failure);
    return ok;
}

}  // namespace kiv::platform
