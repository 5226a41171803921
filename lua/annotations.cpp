/*
 * Writes the registered Lua bindings out as one text of stub declarations with type annotations,
 * the kind a Lua language server reads. The text is built front to back: a fixed header, the
 * namespace tables, the classes with their members, then the enumerations. The registration is
 * only read; type names come from functions stored with each overload or member, which are called
 * with the core as the text is written.
 */
#include "lua/annotations.h"

#include <algorithm>
#include <string>

#include "lua/core.h"
#include "lua/state.h"

namespace lua {

namespace {

using detail::ClassInfo;
using detail::Core;
using detail::MemberDef;
using detail::MemberKind;
using detail::Overload;

// The registration's types carry no parameter names, so they are numbered from 1: three parameters
// give "arg1, arg2, arg3". EmitFunction must use the same names in its param lines for the two to
// match.
std::string ParamList(const Overload& overload) {
    std::string text;
    for (size_t i = 0; i < overload.paramTypes.size(); ++i) {
        text += (i ? ", " : "") + std::string("arg") + std::to_string(i + 1);
    }
    return text;
}

std::string ResultText(const Core& core, const Overload& overload) {
    std::string text;
    for (size_t i = 0; i < overload.resultTypes.size(); ++i) {
        text += (i ? ", " : "") + overload.resultTypes[i](core);
    }
    return text;
}

// Writes an overload as a function type. For a class path A.B, a method taking an integer and
// returning a string gives "fun(self: A.B, arg1: integer): string"; without results the part after
// the bracket is left out.
std::string FunType(const Core& core, const ClassInfo& cls, const Overload& overload) {
    std::string text = "fun(";
    if (overload.method) {
        text += "self: " + cls.path;
    }
    for (size_t i = 0; i < overload.paramTypes.size(); ++i) {
        // The first argument needs a comma only when self stands before it.
        text += (overload.method || i ? ", " : "") + std::string("arg") + std::to_string(i + 1) +
                ": " + overload.paramTypes[i](core);
    }
    text += ")";
    const std::string results = ResultText(core, overload);
    if (!results.empty()) {
        text += ": " + results;
    }
    return text;
}

// Only the first overload becomes the declared signature, and the others follow as overload lines
// above it. The list must not be empty, since front() is taken unchecked.
void EmitFunction(std::string& out, const Core& core, const ClassInfo& cls, const MemberDef& def) {
    const std::vector<Overload>& overloads = def.overloads;
    const Overload& first = overloads.front();
    for (size_t i = 0; i < first.paramTypes.size(); ++i) {
        out += "---@param arg" + std::to_string(i + 1) + " " + first.paramTypes[i](core) + "\n";
    }
    for (const auto& result : first.resultTypes) {
        out += "---@return " + result(core) + "\n";
    }
    for (size_t i = 1; i < overloads.size(); ++i) {
        out += "---@overload " + FunType(core, cls, overloads[i]) + "\n";
    }
    // The colon form passes self implicitly, which is why ParamList leaves it out while FunType
    // has to spell it.
    out += "function " + cls.path + (first.method ? ":" : ".") + def.name + "(" + ParamList(first) +
           ") end\n\n";
}

}  // namespace

std::string EmitAnnotations(const State& state) {
    const Core& core = state.GetCore();
    std::string out = "---@meta\n-- Generated from the Lua binding registration.\n\n";

    out +=
        "---Arrays from the shell: 0-based, a[0] .. a[a.Length - 1].\n"
        "---@class Array<T>\n"
        "---@field Length integer\n"
        "local Array = {}\n\n"
        "---A 1-based Lua table of the elements.\n"
        "---@return table\n"
        "function Array:ToTable() end\n\n"
        "---True for nil and for engine objects that have been destroyed.\n"
        "---@param value any\n"
        "---@return boolean\n"
        "function IsNil(value) end\n\n";

    for (const std::string& name : core.Namespaces()) {
        // A path can be both a namespace and a class. Its table is then written once, in the class
        // part, as a second assignment would declare it twice.
        const bool isClass = std::any_of(core.Classes().begin(), core.Classes().end(),
                                         [&](const ClassInfo* cls) { return cls->path == name; });
        if (!isClass) {
            out += name + " = {}\n";
        }
    }
    if (!core.Namespaces().empty()) {
        out += "\n";
    }

    for (const ClassInfo* cls : core.Classes()) {
        out += "---@class " + cls->path;
        if (cls->base) {
            out += " : " + cls->base->path;
        }
        out += "\n";
        // Functions are held back until the class table has been written. The field and overload
        // lines must follow the class line directly, because an annotation block belongs to the
        // statement right below it.
        std::vector<const MemberDef*> functions;
        for (const std::string& name : cls->ownOrder) {
            const MemberDef& def = *cls->members.at(name).def;
            if (def.kind == MemberKind::Property || def.kind == MemberKind::StaticProperty) {
                out += "---@field " + def.name + " " + def.valueType(core);
                if (def.setter.empty()) {
                    out += " read-only";
                }
                out += "\n";
            } else if (def.kind == MemberKind::Constructor) {
                // Constructor overloads go on the class itself, which describes calling the class
                // table like a function. The constructor is also kept for the list of functions,
                // so it appears in both forms.
                for (const Overload& overload : def.overloads) {
                    out += "---@overload " + FunType(core, *cls, overload) + "\n";
                }
                functions.push_back(&def);
            } else {
                functions.push_back(&def);
            }
        }
        out += cls->path + " = {}\n\n";
        out +=
            "---Same object; a destroyed engine object equals nil.\n---@param other any\n"
            "---@return boolean\nfunction " +
            cls->path + ":Equals(other) end\n\n";
        for (const MemberDef* def : functions) {
            EmitFunction(out, core, *cls, *def);
        }
    }

    for (const auto& info : core.Enums()) {
        out += "---@enum " + info->path + "\n" + info->path + " = {\n";
        for (const auto& [name, value] : info->values) {
            out += "    " + name + " = " + std::to_string(value) + ",\n";
        }
        // This text first closes the enumeration's table, so IntToEnum is declared after it as a
        // function and not as one of its values.
        out +=
            "}\n\n---The value itself when it is one of the enumeration's.\n"
            "---@param value integer\n---@return " +
            info->path + "\nfunction " + info->path + ".IntToEnum(value) end\n\n";
    }
    return out;
}

}  // namespace lua
