// The readable client header ZRTLiveCtrlClient.h, written by the program
// zrtlive_typelib from the interface definition: what ZRTLiveCtrl.h declares
// through macros, written out, so that a client reads every member of every
// interface with its parameters, its dispid and its kind. A copy is kept beside the
// definition (encoder_server/core/ZRTLiveCtrlClient.h); a test compares the two.
#include "encoder_server/core/ZRTLiveCtrl.h"

#include <cstdio>
#include <initializer_list>
#include <string>

namespace {

struct Param {
    const char* direction;   // "in", "out", "in, out" or "out, retval"
    std::string type;        // as a C++ parameter: "LONG", "BSTR*"
    const char* name;
};

std::string Declaration(const Param& p) {
    const std::string text = p.type + " " + p.name;
    return std::string(p.direction) == "in" ? text : "/*[" + std::string(p.direction) + "]*/ " + text;
}

std::string Guid(const GUID& g) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "{0x%08X, 0x%04X, 0x%04X, {0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X}}",
                  static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3),
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

std::string Parameters(std::initializer_list<Param> params) {
    std::string out;
    const char* separator = "";
    for (const Param& p : params) {
        out += separator + Declaration(p);
        separator = ", ";
    }
    return out;
}

std::string Member(const char* function, int dispid, const char* kind, std::initializer_list<Param> params) {
    return "    // [id(" + std::to_string(dispid) + ")" + (kind[0] != '\0' ? std::string(", ") + kind : "") +
           "]\n    virtual HRESULT " + function + "(" + Parameters(params) + ") = 0;\n";
}

}  // namespace

std::string ZRTClientHeaderText() {
    std::string out =
        "// ZRTLiveCtrlClient.h: the encoder access server ZRTLiveCtrl as a client sees it,\n"
        "// every member of every interface written out with its parameters, its dispid\n"
        "// and its kind. Written by zrtlive_typelib from the interface definition\n"
        "// (encoder_server/core/ZRTLiveCtrl.def and the files it lists); do not edit it,\n"
        "// change the definition and copy the build tree's new file here (a test compares\n"
        "// them).\n"
        "//\n"
        "// It declares what ZRTLiveCtrl.h declares: include one of the two. Members of the\n"
        "// dual interfaces answer an HRESULT; a property is get_X and put_X. Parameters\n"
        "// without a note are [in].\n"
        "//\n"
        "// A client creates the live object with CoCreateInstance(CLSID_ZRTLive, ...,\n"
        "// IID_IZRTLive2, ...) after the server library is registered (tovregsvr).\n"
        "#pragma once\n\n"
        "#include \"platform/com/Dispatch.h\"\n\n"
        "#include <cstdint>\n\n"
        "using FLOAT = float;\n\n";

    // The interfaces, declared first: a member may hand out another interface.
#define ZRT_INTERFACE(name, base, attributes, help, ...) out += "class " #name ";\n";
#include "encoder_server/core/ZRTLiveCtrl.def"
    out += "\n";
    // The section a block opens, once.
    const char* section = "";
    auto Section = [&](const char* title) {
        if (section != title)
            out += std::string("// ---- ") + title + " ----\n\n";
        section = title;
    };

#define ZIN(type, name) Param{"in", #type, #name}
#define ZOUT(type, name) Param{"out", #type "*", #name}
#define ZINOUT(type, name) Param{"in, out", #type "*", #name}
#define ZRET(type, name) Param{"out, retval", #type "*", #name}

#define ZRT_LIBRARY(name, major, minor, help, ...)                                                          \
    out += "// " help ", version " #major "." #minor ".\ninline constexpr GUID LIBID_" #name " = " +         \
           Guid(LIBID_##name) + ";\n\n// ---- Enumerations: 32-bit signed values ----\n\n";
#define ZRT_ENUM(name, help) out += "// " help "\nenum " #name " : std::int32_t {\n";
#define ZRT_VALUE(enumName, name, value) out += "    " #name " = " #value ",\n";
#define ZRT_END_ENUM(name) out += "};\n\n";
#define ZRT_INTERFACE(name, base, attributes, help, ...)                                                     \
    Section("Interfaces");                                                                                   \
    out += "// " help " [" attributes "]\ninline constexpr IID IID_" #name " = " + Guid(IID_##name) + ";\n" \
           "class " #name " : public " #base " {\npublic:\n";
#define ZRT_PROPGET(iface, dispid, name, ...) out += Member("get_" #name, dispid, "propget", {__VA_ARGS__});
#define ZRT_PROPPUT(iface, dispid, name, ...) out += Member("put_" #name, dispid, "propput", {__VA_ARGS__});
#define ZRT_METHOD(iface, dispid, name, ...) out += Member(#name, dispid, "", {__VA_ARGS__});
#define ZRT_END_INTERFACE(name) out += "};\n\n";
#define ZRT_DISPINTERFACE(name, attributes, help, ...)                                                       \
    Section("Event interfaces");                                                                             \
    out += std::string("// ") + help + (attributes[0] != '\0' ? " [" + std::string(attributes) + "]" : "") + \
           ": an event interface; a sink answers Invoke with these dispids.\ninline constexpr IID DIID_" #name \
           " = " + Guid(DIID_##name) + ";\n";
#define ZRT_EVENT(iface, dispid, name, ...)                                                                  \
    out += "// void " #name "(" + Parameters({__VA_ARGS__}) + ")\ninline constexpr DISPID DISPID_" #iface "_" \
           #name " = " #dispid ";\n";
#define ZRT_END_DISPINTERFACE(name) out += "\n";
#define ZRT_COCLASS(name, attributes, help, ...) \
    Section("Classes");                          \
    out += "// " help " [" attributes "]\ninline constexpr CLSID CLSID_" #name " = " + Guid(CLSID_##name) + ";\n";
#define ZRT_IMPLEMENTS(coclass, iface, attributes) \
    out += std::string("//     implements ") + #iface + (attributes[0] != '\0' ? " [" + std::string(attributes) + "]" : "") + "\n";
#define ZRT_END_COCLASS(name) out += "\n";
#include "encoder_server/core/ZRTLiveCtrl.def"

    out.pop_back();   // one blank line at the end, not two
    return out;
}
