// kavrell-web: the page's module. Its worker calls assemble(request) and disassemble(image)
// with plain JavaScript objects and gets plain objects back; the outputs' bytes come as
// Uint8Array, the texts as strings.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <csignal>
#include <string>
#include <vector>

#include "wasm/webrun.h"

using emscripten::val;

namespace {

// Undefined and null both give `fallback`, so a caller that passes a struct's own field keeps the
// default set there. Any other value is converted, so a 0 or false from the page does replace a
// default.
template <typename T>
T Get(const val& object, const char* name, T fallback) {
  const val field = object[name];
  if (field.isUndefined() || field.isNull()) return fallback;
  return field.as<T>();
}

// A JavaScript array of one object for each item, its fields set by `fill`.
template <typename Item, typename Fill>
val ObjectsOf(const std::vector<Item>& items, Fill fill) {
  // Items are pushed in vector order, so an object's index in the JavaScript array is its item's
  // index in the vector.
  val array = val::array();
  for (const Item& item : items) {
    // A `val` is a handle to a JavaScript object, so each item needs a new one: a single object
    // reused would fill the array with references to the last item.
    val object = val::object();
    fill(object, item);
    array.call<void>("push", object);
  }
  return array;
}

// `typed_memory_view` is only a window on the module's memory. Constructing a new Uint8Array from
// it copies the bytes, so the result stays valid after the string is freed or the memory grows.
val Bytes(const std::string& bytes) {
  // The view takes its element type from the pointer: unsigned char makes the page see bytes as 0
  // to 255, not as signed numbers.
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  return val::global("Uint8Array").new_(emscripten::typed_memory_view(bytes.size(), data));
}

// Texts cross as bytes (Uint8Array): a source may be Latin-1 as well as UTF-8, and a
// string would be re-encoded on the way in. A string is taken as UTF-8.
std::string Text(const val& value) {
  if (value.isString()) return value.as<std::string>();
  // Each element becomes one byte unchanged: a Latin-1 0xE9 stays 0xE9, where the same letter in a
  // JavaScript string would arrive as 0xC3 0xA9.
  const auto bytes = emscripten::convertJSArrayToNumberVector<unsigned char>(value);
  return std::string(bytes.begin(), bytes.end());
}

// With no default case, a compiler can warn when an enumerator is added without a name here. The
// return after the switch serves values outside the enumeration.
const char* KindName(CDiagnostic::Kind kind) {
  switch (kind) {
    case CDiagnostic::Kind::kError: return "error";
    case CDiagnostic::Kind::kWarning: return "warning";
    case CDiagnostic::Kind::kFatal: return "fatal";
  }
  return "error";
}

const char* PlaceKindName(CSourcePlace::Kind kind) {
  switch (kind) {
    case CSourcePlace::Kind::kType: return "type";
    case CSourcePlace::Kind::kLabelDefinition: return "label";
    case CSourcePlace::Kind::kLabelReference: return "reference";
    case CSourcePlace::Kind::kMacroDefinition: return "macro";
    case CSourcePlace::Kind::kEntry: return "entry";
    case CSourcePlace::Kind::kInclude: return "include";
  }
  return "";
}

// Copies the request into a CWebRequest, runs it to the end and builds the answer. `files` must be
// an array, since its length is read without a fallback, while `directory`, `main` and `options`
// may be left out.
val AssembleBinding(val request) {
  CWebRequest in;
  in.directory = Get<std::string>(request, "directory", in.directory);
  in.mainName = Get<std::string>(request, "main", "");
  const val files = request["files"];
  const unsigned count = files["length"].as<unsigned>();
  for (unsigned i = 0; i < count; ++i) {
    const val file = files[i];
    in.files.push_back({file["name"].as<std::string>(), Text(file["text"])});
  }
  // Without `options`, an empty object stands in, so each lookup below finds nothing and keeps the
  // default of CAssemblerOptions.
  const val options = request["options"].isUndefined() ? val::object() : request["options"];
  CAssemblerOptions& o = in.options;
  o.noSrec = Get<bool>(options, "noSrec", o.noSrec);
  o.noList = Get<bool>(options, "noList", o.noList);
  o.noTables = Get<bool>(options, "noTables", o.noTables);
  o.halt = Get<bool>(options, "halt", o.halt);
  o.srecWidth = Get<uint32_t>(options, "srecWidth", o.srecWidth);
  o.srecType = Get<uint32_t>(options, "srecType", o.srecType);
  o.srecBase = Get<uint32_t>(options, "srecBase", o.srecBase);
  o.pageLength = Get<uint32_t>(options, "pageLength", o.pageLength);
  o.maxErrors = Get<uint32_t>(options, "maxErrors", o.maxErrors);

  // A run is cancelled by ending its worker: a worker busy in this call reads no message.
  static const volatile std::sig_atomic_t kRunning = 1;
  const CWebRun run = RunWebAssembly(in, &kRunning);

  // Values are converted or copied as they are set, so nothing in `out` refers to `run`, which
  // ends with this function.
  val out = val::object();
  out.set("status", run.status);
  out.set("errorCount", run.errorCount);
  out.set("fatal", run.fatal);
  out.set("console", run.console);
  val rom = val::object();
  rom.set("vep1", run.rom.vep1);
  rom.set("lowest", run.rom.lowest);
  rom.set("limit", run.rom.limit);
  out.set("rom", rom);

  out.set("files", ObjectsOf(run.files, [](val& f, const CSourceFileInfo& file) {
    f.set("name", file.nameAsWritten);
    f.set("path", file.fullPath);
    f.set("parent", file.parentIndex);
  }));
  out.set("diagnostics", ObjectsOf(run.diagnostics, [](val& v, const CDiagnostic& d) {
    v.set("number", d.number);
    // The kind crosses as a word, so the page does not depend on the enumerators' numeric values.
    v.set("kind", std::string(KindName(d.kind)));
    v.set("file", d.fileIndex);
    v.set("line", d.line);
    v.set("column", d.column);
    v.set("text", d.text);
    v.set("extra", d.extra);
  }));
  // The placed word and its decoding are flattened into one object; only the decoded fields keep a
  // level of their own, made by a nested ObjectsOf.
  out.set("words", ObjectsOf(run.words, [](val& v, const CWebWord& w) {
    v.set("rom", w.placed.romAddress);
    v.set("bank", w.placed.bank);
    v.set("address", w.placed.address);
    v.set("word", w.placed.word);
    v.set("file", w.placed.fileIndex);
    v.set("firstLine", w.placed.firstLine);
    v.set("lastLine", w.placed.lastLine);
    v.set("format", w.decoded.format);
    v.set("statement", w.decoded.statement);
    v.set("problem", w.decoded.problem);
    v.set("fields", ObjectsOf(w.decoded.fields, [](val& fv, const CDecodedField& field) {
      fv.set("name", field.name);
      fv.set("value", field.value);
      fv.set("text", field.text);
    }));
  }));
  out.set("entryWords", ObjectsOf(run.entryWords, [](val& v, const CEntryWordInfo& e) {
    v.set("rom", e.romAddress);
    v.set("word", e.word);
    v.set("even", e.evenName);
    v.set("odd", e.oddName);
  }));
  out.set("labels", ObjectsOf(run.labels, [](val& v, const CLabelSymbol& l) {
    v.set("name", l.name);
    v.set("bank", l.bank);
    v.set("address", l.address);
  }));
  out.set("macros", ObjectsOf(run.macros, [](val& v, const CMacroSymbol& m) {
    v.set("name", m.name);
    v.set("body", m.body);
  }));
  out.set("places", ObjectsOf(run.places, [](val& v, const CSourcePlace& p) {
    v.set("kind", std::string(PlaceKindName(p.kind)));
    v.set("name", p.name);
    v.set("bank", p.bank);
    v.set("file", p.fileIndex);
    v.set("line", p.line);
    v.set("column", p.column);
  }));

  val outputs = val::object();
  // Outputs are keyed by extension, as in `outputs.s19`. One that the run did not write has no
  // property at all.
  for (const CWebOutput& o : run.outputs) outputs.set(o.extension, Bytes(o.bytes));
  out.set("outputs", outputs);
  return out;
}

val DisassembleBinding(val request) {
  CWebImage image;
  image.s19 = Text(request["s19"]);
  // `Text` needs a string or an array, so a missing table is tested for first. The member then
  // stays empty, which DisassembleWebImage takes as no table.
  if (!request["sym"].isUndefined() && !request["sym"].isNull()) image.sym = Text(request["sym"]);
  // The fallbacks are CWebImage's defaults: a request with only `s19` is read as type 3, 2048
  // words, base 0.
  image.type = Get<int>(request, "type", image.type);
  image.romSize = Get<uint32_t>(request, "romSize", image.romSize);
  image.base = Get<uint32_t>(request, "base", image.base);
  image.imageName = Get<std::string>(request, "imageName", image.imageName);
  const CWebDisassembly result = DisassembleWebImage(image);
  val out = val::object();
  out.set("readable", result.readable);
  out.set("reassembles", result.reassembles);
  out.set("source", result.source);
  out.set("error", result.error);
  val messages = val::array();
  for (const std::string& m : result.messages) messages.call<void>("push", m);
  out.set("messages", messages);
  return out;
}

}  // namespace

// The quoted names are the ones JavaScript calls on the module, so changing one breaks the worker
// even though the C++ still builds.
EMSCRIPTEN_BINDINGS(kavrell) {
  emscripten::function("assemble", &AssembleBinding);
  emscripten::function("disassemble", &DisassembleBinding);
}
