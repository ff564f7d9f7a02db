/*
 * Serves a form designer's HTTP-style API over one open form: GET paths describe or draw the form,
 * POST paths alter it. The form's text is the state that matters: FCurrent holds it, FUndo and
 * FRedo hold other states of it, and FVersion counts its changes. An edit passes through Change,
 * which checks the caller's version, runs the operation, compares the text before and after, and
 * puts the old text back on failure. Previews are printed from a separate copy read out of
 * FCurrent and cached by version. Failures leave as EApiError with a status, a code and a message.
 */
#include "DesignApi.h"

#include <cairo.h>
#include <png.h>
#include <setjmp.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "PaletteIcons.h"
#include "designide/ComponentPalette.h"
#include "designide/DesignEditors.h"
#include "designide/ObjectInspector.h"
#include "quickreport/QRCtrls.h"
#include "quickreport/QuickRpt.h"
#include "vcl/Filer.h"
#include "vcl/Forms.h"
#include "vcl/Packages.h"
#include "vcl/Streams.h"
#include "vcldb/DB.h"
#include "vcldb/FormData.h"
#include "vcldb/SQLite.h"
#include "vynchart/VynChart.h"
#include "vynchart/VynSeries.h"
#include "vynchartdesign/VynChartReg.h"

using nlohmann::json;

namespace {

// 256 * 2^20 = 268,435,456 bytes of form text. Change compares the summed size of FUndo with it.
constexpr std::size_t UndoBudget = std::size_t(256) << 20;

// Being noreturn, it lets the callers below use a value right after the check without an else
// branch.
[[noreturn]] void BadRequest(const std::string& Message) {
  throw EApiError(400, "bad_request", Message);
}

// Body fields, with the request refused when one is missing or mistyped.
const json& Field(const json& Body, const char* Name) {
  auto It = Body.find(Name);
  if (It == Body.end()) BadRequest(std::string("The request needs \"") + Name + "\"");
  return *It;
}

std::string StringField(const json& Body, const char* Name) {
  const json& V = Field(Body, Name);
  if (!V.is_string()) BadRequest(std::string("\"") + Name + "\" must be a string");
  return V.get<std::string>();
}

// A field that is absent and one that is null both give nullopt, but a present value of another
// type is still refused by StringField.
std::optional<std::string> OptionalString(const json& Body, const char* Name) {
  if (!Body.contains(Name) || Body[Name].is_null()) return std::nullopt;
  return StringField(Body, Name);
}

// Takes integers and fractions alike. The limit of one million either way, itself included, keeps
// the later lround and cast to int in range, as well as sums of a few such values.
double NumberField(const json& Body, const char* Name) {
  const json& V = Field(Body, Name);
  if (!V.is_number()) BadRequest(std::string("\"") + Name + "\" must be a number");
  const double D = V.get<double>();
  if (!std::isfinite(D) || std::abs(D) > 1e6)
    BadRequest(std::string("\"") + Name + "\" is out of range");
  return D;
}

// An empty list is refused here, so the operations that take names have at least one to work on.
// Order and duplicates are kept as sent.
std::vector<std::string> NamesField(const json& Body, const char* Name) {
  const json& V = Field(Body, Name);
  if (!V.is_array() || V.empty())
    BadRequest(std::string("\"") + Name + "\" must be a list of component names");
  std::vector<std::string> Names;
  for (const json& N : V) {
    if (!N.is_string()) BadRequest(std::string("\"") + Name + "\" must be a list of component names");
    Names.push_back(N.get<std::string>());
  }
  return Names;
}

// Tells an absent parameter (nullopt) from one given without a value (an empty string);
// RequiredQuery refuses both.
std::optional<std::string> QueryValue(const TApiQuery& Query, const std::string& Name) {
  auto It = Query.find(Name);
  if (It == Query.end()) return std::nullopt;
  return It->second;
}

std::string RequiredQuery(const TApiQuery& Query, const std::string& Name) {
  auto V = QueryValue(Query, Name);
  if (!V || V->empty()) BadRequest("The request needs ?" + Name + "=");
  return *V;
}

// An absent parameter gives Default, which is not checked against the range. A value outside Min
// to Max is refused rather than clamped: with a range of 0.25 to 4, zoom=0.1 is an error.
double QueryNumber(const TApiQuery& Query, const std::string& Name, double Default, double Min,
                   double Max) {
  auto V = QueryValue(Query, Name);
  if (!V) return Default;
  char* End = nullptr;
  const double D = std::strtod(V->c_str(), &End);
  // strtod stops at the first character it cannot use, so *End is nonzero for text such as "2x".
  // The test for an empty string is separate because there End also points at the closing zero.
  if (V->empty() || *End || !std::isfinite(D) || D < Min || D > Max)
    BadRequest("?" + Name + "=" + *V + " is not a number from " + FloatToStr(Min) + " to " +
               FloatToStr(Max));
  return D;
}

// Empty pieces are dropped, so "A,,B" gives A and B, and "," gives an empty list that the caller
// has to handle. Blanks around a name are kept.
std::vector<std::string> SplitNames(const std::string& List) {
  std::vector<std::string> Names;
  std::stringstream In(List);
  std::string Name;
  while (std::getline(In, Name, ','))
    if (!Name.empty()) Names.push_back(Name);
  return Names;
}

TApiReply JsonReply(const json& Value) {
  TApiReply Reply;
  Reply.Body = Value.dump();
  return Reply;
}

// The version header tells the page which state of the form the bytes show. Caching is switched
// off because the same address yields other bytes once the form has changed.
TApiReply BytesReply(std::string Bytes, const char* ContentType, std::int64_t Version) {
  TApiReply Reply;
  Reply.ContentType = ContentType;
  Reply.Body = std::move(Bytes);
  Reply.Headers["X-Vynide-Version"] = std::to_string(Version);
  Reply.Headers["Cache-Control"] = "no-store";
  return Reply;
}

// The bitmap as PNG, compressed for speed rather than size: the page is
// drawn again after every change and goes over the loopback, where encoding
// at the usual level would take most of a redraw's time.
std::string PngBytes(const TBitmap& Bitmap) {
  cairo_surface_t* Surface = Bitmap.Surface();
  // Cairo may still hold drawing that has not reached the memory buffer, so the surface is flushed
  // before its pixels are read directly.
  cairo_surface_flush(Surface);
  const int Width = cairo_image_surface_get_width(Surface);
  const int Height = cairo_image_surface_get_height(Surface);
  const int Stride = cairo_image_surface_get_stride(Surface);
  // An ARGB32 surface becomes a PNG with four bytes a pixel. Other surfaces are written as three,
  // and are read below as 32-bit pixels all the same.
  const bool Alpha = cairo_image_surface_get_format(Surface) == CAIRO_FORMAT_ARGB32;
  const unsigned char* Pixels = cairo_image_surface_get_data(Surface);
  if (!Pixels || Width <= 0 || Height <= 0) throw EInvalidOperation("Cannot encode an empty picture");
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = Png ? png_create_info_struct(Png) : nullptr;
  // Covers both failures: when Png is null, Info was not attempted and is null too.
  if (!Info) {
    png_destroy_write_struct(&Png, nullptr);
    throw EOutOfMemory("Cannot encode a picture");
  }
  std::string Out;
  // One row is reused for the whole picture. It is made before setjmp, as Out is, so that the
  // throw after a libpng error destroys both normally.
  std::vector<unsigned char> Row(static_cast<std::size_t>(Width) * (Alpha ? 4 : 3));
  // libpng reports an error by jumping back here, where setjmp then returns nonzero. The jump runs
  // no destructors, so objects that need one must not be created between this point and the last
  // libpng call.
  if (setjmp(png_jmpbuf(Png))) {
    png_destroy_write_struct(&Png, &Info);
    throw EOutOfMemory("Cannot encode a picture");
  }
  // libpng hands over the encoded bytes in pieces, and the callback appends them to Out, reached
  // through the io pointer. The flush callback does nothing, as there is no file behind it.
  png_set_write_fn(
      Png, &Out,
      [](png_structp P, png_bytep Data, png_size_t Size) {
        static_cast<std::string*>(png_get_io_ptr(P))
            ->append(reinterpret_cast<const char*>(Data), Size);
      },
      [](png_structp) {});
  png_set_compression_level(Png, 1);
  // The filter is fixed to one kind, which spares libpng from trying several on each row.
  png_set_filter(Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(Png, Info, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height), 8,
               Alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(Png, Info);
  for (int Y = 0; Y < Height; ++Y) {
    // Rows are found by the stride, which can be larger than Width * 4 because of padding.
    const auto* In =
        reinterpret_cast<const std::uint32_t*>(Pixels + static_cast<std::ptrdiff_t>(Y) * Stride);
    unsigned char* O = Row.data();
    for (int X = 0; X < Width; ++X) {
      const std::uint32_t P = In[X];
      unsigned A = P >> 24, R = (P >> 16) & 255, G = (P >> 8) & 255, B = P & 255;
      // PNG wants plain colours, so they are divided by alpha, with A / 2 added for rounding. A
      // stored red of 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128. Alpha 255 needs no
      // change, and alpha 0 would divide by zero.
      if (Alpha && A != 255 && A != 0) {  // cairo keeps colours premultiplied
        R = (R * 255 + A / 2) / A;
        G = (G * 255 + A / 2) / A;
        B = (B * 255 + A / 2) / A;
      }
      *O++ = static_cast<unsigned char>(R);
      *O++ = static_cast<unsigned char>(G);
      *O++ = static_cast<unsigned char>(B);
      if (Alpha) *O++ = static_cast<unsigned char>(A);
    }
    png_write_row(Png, Row.data());
  }
  png_write_end(Png, nullptr);
  png_destroy_write_struct(&Png, &Info);
  return Out;
}

// Folds the type kinds into the few names the page tells apart: four string kinds become "string"
// and two character kinds "char". A missing type, like a kind not listed, is "other".
std::string KindName(PTypeInfo Type) {
  if (!Type) return "other";
  switch (Type->Kind) {
    case tkInteger: return "integer";
    case tkInt64: return "int64";
    case tkChar:
    case tkWChar: return "char";
    case tkEnumeration: return "enum";
    case tkFloat: return "float";
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: return "string";
    case tkSet: return "set";
    case tkClass: return "class";
    case tkMethod: return "method";
    default: return "other";
  }
}

// Cuts the comma-separated text of the set into single names.
std::vector<std::string> AttributeNames(TPropertyAttributes Attributes) {
  std::vector<std::string> Names;
  std::stringstream In(AttributesToString(Attributes));
  std::string Name;
  while (std::getline(In, Name, ',')) {
    // For a piece of blanks only, find_first_not_of gives npos and the whole piece is erased, so
    // the test below drops it.
    Name.erase(0, Name.find_first_not_of(' '));
    if (!Name.empty()) Names.push_back(Name);
  }
  return Names;
}

// The chart a component stands for: the chart itself, or a host's inner chart
// (its child control that is a chart).
TCustomChart* ChartOf(TComponent* C) {
  // The cast comes first so that a chart stands for itself even though it could hold controls too.
  // For a host only its direct children are searched, and the first chart found wins.
  if (auto* Chart = dynamic_cast<TCustomChart*>(C)) return Chart;
  if (auto* Host = dynamic_cast<TWinControl*>(C))
    for (int I = 0; I < Host->ControlCount(); ++I)
      if (auto* Chart = dynamic_cast<TCustomChart*>(Host->Controls(I))) return Chart;
  return nullptr;
}

// A chart that lives inside a host printable: made and freed by the host.
bool IsInnerChart(const TComponent* C) {
  // The parent decides: a chart placed on an ordinary container is not an inner chart, although
  // ChartOf finds it through that container. Tree, ChartPng and Delete treat the two cases
  // differently.
  auto* Chart = dynamic_cast<const TCustomChart*>(C);
  return Chart && dynamic_cast<const TQRPrintable*>(Chart->Parent());
}

// The library's series, as the chart designer offers them.
constexpr std::pair<const char*, const char*> SeriesClasses[] = {
    {"TVynBarSeries", "Bar"},     {"TVynLineSeries", "Line"}, {"TVynAreaSeries", "Area"},
    {"TVynPointSeries", "Point"}, {"TVynPieSeries", "Pie"},
};

// Matches the name without regard to case, then asks for the registered class. A listed series
// whose class is not registered ends in the same 422 as an unknown name.
TClass SeriesClass(const std::string& Name) {
  for (const auto& [Class, Title] : SeriesClasses)
    if (SameText(Name, Class))
      if (TClass C = GetClass(Class)) return C;
  throw EApiError(422, "bad_value", "'" + Name + "' is not one of the library's series");
}

// The chart designer's text, cut into the chart's own lines and one block of
// lines per child (series and tools), in the order of the text.
struct TChartText {
  std::string Head;
  // A vector rather than a map, because the order of the blocks is the order of the children in
  // the text, which "move" changes.
  std::vector<std::pair<std::string, std::string>> Children;  // upper-case name, text
  // The inverse of SplitChartText: the closing "end" that was cut off there is added again here,
  // while the blocks still carry their own.
  std::string Text() const {
    std::string T = Head;
    for (const auto& Child : Children) T += Child.second;
    return T + "end\n";
  }
};

// Works on indentation alone: lines up to the first header indented by two blanks form the head,
// and each block then runs to an "end" at that same indent. Objects nested deeper stay inside
// their block, since their lines are indented further.
TChartText SplitChartText(const std::string& Text) {
  TChartText Parts;
  std::istringstream In(Text);
  std::string Line;
  std::vector<std::string> Lines;
  while (std::getline(In, Line)) Lines.push_back(Line + "\n");
  // The last line must be the chart's own "end"; it is removed next so that it does not become
  // part of the last block.
  if (Lines.empty() || Lines.back() != "end\n")
    throw EApiError(500, "internal", "Unexpected chart designer text");
  Lines.pop_back();
  std::size_t I = 0;
  for (; I < Lines.size(); ++I) {
    // A header can start with any of the three words the form text uses for a component, so all of
    // them open a child.
    const bool Child = Lines[I].rfind("  object ", 0) == 0 ||
                       Lines[I].rfind("  inherited ", 0) == 0 || Lines[I].rfind("  inline ", 0) == 0;
    if (Child) break;
    Parts.Head += Lines[I];
  }
  while (I < Lines.size()) {
    const std::string& Header = Lines[I];
    // The search starts at 2 to pass the indent and find the blank after the keyword. In "  object
    // Series1: TVynBarSeries" it is found at 8, so the name starts at 9 and runs up to the colon.
    const std::size_t NameStart = Header.find(' ', 2) + 1;
    const std::size_t Colon = Header.find(':', NameStart);
    // Upper case makes later lookups by name independent of case; the block keeps the spelling of
    // the text.
    std::string Name = UpperCase(Header.substr(NameStart, Colon - NameStart));
    std::string Block;
    for (; I < Lines.size(); ++I) {
      Block += Lines[I];
      if (Lines[I] == "  end\n") {
        // Steps past the "end" line before leaving the loop, so the outer loop resumes at the next
        // child's header.
        ++I;
        break;
      }
    }
    Parts.Children.emplace_back(std::move(Name), std::move(Block));
  }
  return Parts;
}

// The block of a series turned into one of NewClass: the header names the
// new class, and the properties that the old class publishes but the new
// one lacks (a bar's width on a line) are left out with their lines.
std::string RetypedBlock(const std::string& Block, TClass OldClass, TClass NewClass) {
  // Tells whether a class publishes a property of this name, without regard to case.
  auto Publishes = [](TClass Class, const std::string& Name) {
    for (PPropInfo P : GetPropList(Class))
      if (SameText(P->Name, Name)) return true;
    return false;
  };
  std::istringstream In(Block);
  std::string Line;
  std::string Out;
  // Skipping holds from a dropped property until the next property line, so the lines that
  // continue its value go with it.
  bool Skipping = false;
  bool First = true;
  while (std::getline(In, Line)) {
    if (First) {
      First = false;
      // Keeps everything up to the colon and the blank after it: "  object Series1: TVynBarSeries"
      // becomes "  object Series1: " followed by the new class name.
      Out += Line.substr(0, Line.find(':') + 2) + NewClass->Name + "\n";
      continue;
    }
    // A property of the series itself is indented by exactly four blanks. Deeper lines continue a
    // value and follow the decision made for the property above them.
    const bool Property = Line.size() > 4 && Line.compare(0, 4, "    ") == 0 && Line[4] != ' ';
    if (Property) {
      // The name ends at a dot, a blank or an equals sign, so for a line such as "    Pen.Width =
      // 2" the property looked up is Pen.
      const std::string Name = Line.substr(4, Line.find_first_of(". =", 4) - 4);
      // A name that neither class publishes is kept, because a component can store entries that
      // are not published properties.
      Skipping = Publishes(OldClass, Name) && !Publishes(NewClass, Name);
    } else if (Line == "  end") {
      // The block's own "end" must survive even when the last property was dropped.
      Skipping = false;
    }
    if (!Skipping) Out += Line + "\n";
  }
  return Out;
}

// Grid steps in report units: a millimetre, a twentieth of an inch, 4 pixels.
long double GridStep(TQRUnit Units) {
  switch (Units) {
    case MM: return 1;
    case Inches: return 0.05L;
    default: return 4;
  }
}

// Rounds to the nearest multiple of Step, halves away from zero. With a step of 4, 10 gives
// round(2.5) * 4 = 12; with 0.05, 0.37 gives 7 * 0.05 = 0.35. Negative values stay negative, so
// callers clamp where they need to.
long double Snap(long double Value, long double Step) { return std::round(Value / Step) * Step; }

// Looks only at components the root owns directly, in their order, and returns null when none is a
// report.
TQuickRep* FirstReport(TComponent* Root) {
  for (int I = 0; I < Root->ComponentCount(); ++I)
    if (auto* R = dynamic_cast<TQuickRep*>(Root->Components(I))) return R;
  return nullptr;
}

// Where a control's client area lies on the form's picture.
TPoint ClientOrigin(const TWinControl* Control) {
  if (!Control->Parent()) return {0, 0};
  TPoint Origin;
  TRect Clip;
  TCustomForm::ControlPlacement(Control, Origin, Clip);
  return Origin;
}

// The parent's client origin plus the control's own position. With the origin at (10, 40), a
// control at left 5 that is 100 wide spans 15 to 115; Right and Bottom lie just outside the
// control.
TRect AbsoluteBounds(const TControl* Control) {
  const TPoint Origin = Control->Parent() ? ClientOrigin(Control->Parent()) : TPoint{0, 0};
  return {Origin.X + Control->Left(), Origin.Y + Control->Top(),
          Origin.X + Control->Left() + Control->Width(),
          Origin.Y + Control->Top() + Control->Height()};
}

json BoundsJson(const TRect& R) {
  return {{"left", R.Left},
          {"top", R.Top},
          {"width", R.Right - R.Left},
          {"height", R.Bottom - R.Top}};
}

// The deepest visible control under (X, Y) that accepts controls.
TWinControl* ContainerAt(TWinControl* Parent, int X, int Y) {
  // Goes from the last control to the first, so that of two overlapping siblings the later one
  // wins, the one drawn on top.
  for (int I = Parent->ControlCount() - 1; I >= 0; --I) {
    auto* Child = dynamic_cast<TWinControl*>(Parent->Controls(I));
    if (!Child || !Child->Visible() || !Child->ControlStyle().Contains(csAcceptsControls)) continue;
    const TRect R = AbsoluteBounds(Child);
    // Left and top edges count as inside, right and bottom do not, so a point on the border of two
    // adjoining controls belongs to one of them.
    if (X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom) return ContainerAt(Child, X, Y);
  }
  // With no fitting child the answer is Parent itself, so the result is null only if the first
  // call was given null.
  return Parent;
}

// A private scratch folder, removed with everything in it.
struct TScratchDir {
  std::filesystem::path Path;
  TScratchDir() {
    // mkdtemp replaces the X's in place, which is why a writable string is passed; Path is taken
    // from it afterwards.
    std::string Template = (std::filesystem::temp_directory_path() / "vynide-XXXXXX").string();
    if (!mkdtemp(Template.data())) throw EOSError("Cannot make a scratch folder in " + Template);
    Path = Template;
  }
  ~TScratchDir() {
    // The error code form is used because a destructor must not throw: a folder that cannot be
    // removed is left behind silently.
    std::error_code Ignored;
    std::filesystem::remove_all(Path, Ignored);
  }
};

}  // namespace

// FSaved copies FCurrent, which needs FCurrent to be declared before FSaved in the class. With
// both equal, the form starts out as unmodified.
TDesignApi::TDesignApi(TDesignSession& Session)
    : FSession(Session), FCurrent(Session.FormBytes(sofText)), FSaved(FCurrent) {}

// The current version goes along with the error, so the page can tell whether its own copy is
// still up to date.
std::string TDesignApi::ErrorBody(const std::string& Code, const std::string& Message) const {
  return json{{"error", {{"code", Code}, {"message", Message}, {"version", FVersion}}}}.dump();
}

// GET requests carry no version check: they answer for the form as it stands and name its version
// in the reply. Icons and the palette do not depend on the form and name none.
TApiReply TDesignApi::Handle(const std::string& Method, const std::string& Path,
                             const TApiQuery& Query, const std::string& Body) {
  if (Method == "GET") {
    if (Path == "session") return JsonReply(SessionInfo());
    if (Path == "palette") return JsonReply(Palette());
    // The five characters of "icon/" are cut off, and Icon receives the rest, such as "TName.png".
    if (Path.rfind("icon/", 0) == 0) return Icon(Path.substr(5));
    if (Path == "tree") return JsonReply(Tree());
    if (Path == "render") return Render(Query);
    if (Path == "chart.png") return ChartPng(Query);
    if (Path == "properties") return JsonReply(Properties(Query));
    if (Path == "verbs") return JsonReply(Verbs(Query));
    if (Path == "chart") return JsonReply(Chart(Query));
    if (Path == "fields") return JsonReply(Fields(Query));
    if (Path == "preview") return JsonReply(Preview(Query));
    if (Path == "preview/page") return PreviewPage(Query);
    if (Path == "preview.pdf") return PreviewPdf(Query);
    throw EApiError(404, "not_found", "No API GET /api/" + Path);
  }
  if (Method != "POST") throw EApiError(405, "bad_request", "Method " + Method + " is not served");
  // With the last argument false, bad JSON gives a discarded value instead of an exception. An
  // empty body is bad JSON too and is refused below.
  json Parsed = json::parse(Body, nullptr, false);
  if (Parsed.is_discarded() || !Parsed.is_object())
    BadRequest("The request body is not a JSON object");
  return JsonReply(Post(Path, Parsed));
}

// Operations that alter the form are wrapped in Change here. "edit" and "verb" call it themselves,
// because some of their answers leave the form alone, and "save", "undo" and "redo" handle the
// version on their own.
json TDesignApi::Post(const std::string& Path, const json& Body) {
  if (Path == "set") return Change(Body, [&] { return SetProperty(Body); });
  if (Path == "edit") return EditProperty(Body);
  if (Path == "verb") return RunVerb(Body);
  if (Path == "drop") return Change(Body, [&] { return Drop(Body); });
  if (Path == "delete") return Change(Body, [&] { return Delete(Body); });
  if (Path == "bounds") return Change(Body, [&] { return Bounds(Body); });
  if (Path.rfind("chart/", 0) == 0) {
    const std::string Op = Path.substr(6);
    // The name is checked before Change because ChartSeries treats anything other than add, remove
    // and move as a change of type.
    if (Op != "add" && Op != "remove" && Op != "move" && Op != "type")
      throw EApiError(404, "not_found", "No API POST /api/" + Path);
    return Change(Body, [&] { return ChartSeries(Op, Body); });
  }
  if (Path == "save") return Save(Body);
  if (Path == "undo") return UndoRedo(true, Body);
  if (Path == "redo") return UndoRedo(false, Body);
  throw EApiError(404, "not_found", "No API POST /api/" + Path);
}

void TDesignApi::CheckVersion(const json& Body) const {
  const json& V = Field(Body, "version");
  // A number written as 3.0 is parsed as a fraction and refused, even though its value is whole.
  if (!V.is_number_integer()) BadRequest("\"version\" must be an integer");
  // The versions must be equal: one ahead of the form is refused as well as one behind.
  if (V.get<std::int64_t>() != FVersion)
    throw EApiError(409, "stale_version",
                    "The form changed meanwhile (it is at version " + std::to_string(FVersion) +
                        ", the request was made at " + std::to_string(V.get<std::int64_t>()) +
                        "): nothing was done; reload and try again");
}

// The one route by which an operation alters the form. Op works on the live components and may
// throw at any point, since the text in FCurrent is enough to restore them. After a restore,
// component pointers taken earlier must not be used.
json TDesignApi::Change(const json& Body, const std::function<json()>& Op) {
  CheckVersion(Body);
  json Reply;
  std::string After;
  // Op fills this list through Touch; it must start empty so that no chart of an earlier request
  // is left in it.
  FTouched.clear();
  try {
    Reply = Op();
    // Inside the try, so that a form that cannot be written after the change counts as a failed
    // change as well.
    After = FSession.FormBytes(sofText);
  } catch (...) {
    // What failed half-way is put back: the form is as it was before.
    FTouched.clear();
    // A separate try, so that trouble while restoring is logged and does not replace the original
    // error, which is the one rethrown below.
    try {
      // Reloading is spared when the operation failed before it altered anything.
      if (FSession.FormBytes(sofText) != FCurrent) FSession.Reload(FCurrent);
    } catch (const std::exception& E) {
      std::cerr << "vynide: cannot put the form back after a failed change: " << E.what() << "\n";
    }
    throw;
  }
  // Only a different text counts as a change. Setting a property to the value it has already adds
  // no undo step and leaves the version as it was.
  if (After != FCurrent) {
    // The old text is moved, not copied, into the history; FCurrent is filled again two lines
    // further on.
    FUndo.push_back(std::move(FCurrent));
    // The states in FRedo followed from the text before this change and no longer fit the new one.
    FRedo.clear();
    FCurrent = std::move(After);
    ++FVersion;
    // The history keeps the latest steps that fit in its budget (a form
    // holding pictures is large), at least the last one.
    std::size_t Total = 0;
    for (const std::string& Step : FUndo) Total += Step.size();
    // Drops the oldest steps first. With three steps of 100 MiB the total of 300 exceeds 256, so
    // one goes and 200 remain.
    while (FUndo.size() > 1 && Total > UndoBudget) {
      Total -= FUndo.front().size();
      FUndo.erase(FUndo.begin());
    }
  }
  if (Reply.is_null()) Reply = json::object();
  // Runs after the text has been compared, so data loaded into the charts makes neither an undo
  // step nor a new version. Problems are added to the operation's own message and do not fail the
  // request.
  if (std::string Problems = RefreshCharts(); !Problems.empty())
    Reply["message"] =
        Reply.contains("message") ? Reply["message"].get<std::string>() + "\n" + Problems : Problems;
  Reply["version"] = FVersion;
  return Reply;
}

// Notes the chart that a component belongs to, for RefreshCharts at the end of the change. A
// component without a chart is ignored, and a chart already noted is not added again, so it is
// refreshed once however many of its series were touched.
void TDesignApi::Touch(TComponent* C) {
  TCustomChart* Chart = ChartOf(C);
  // A series is no container that ChartOf could search, so its chart is asked for directly; this
  // can be null.
  if (auto* Series = dynamic_cast<TChartSeries*>(C)) Chart = Series->ParentChart();
  if (Chart && std::find(FTouched.begin(), FTouched.end(), Chart) == FTouched.end())
    FTouched.push_back(Chart);
}

std::string TDesignApi::RefreshCharts() {
  // A series bound a moment ago shows its data at once; one whose field is
  // not (yet) in its dataset stays empty, and the answer says why.
  std::string Problems;
  // The exchange empties FTouched before the loop starts. The try covers a single chart, so one
  // that fails does not keep the others from refreshing.
  for (TCustomChart* Chart : std::exchange(FTouched, {})) try {
      Chart->RefreshData();
    } catch (const std::exception& E) {
      // One line per failed chart, with the line break put before all but the first.
      Problems += (Problems.empty() ? "" : "\n") + Chart->Name() + ": " + E.what();
    }
  return Problems;
}

// Turns the session's error for an unknown name into a 404, so callers get a component or an
// exception and need no null check.
TComponent* TDesignApi::Component(const std::string& Name) const {
  try {
    return FSession.Named(Name);
  } catch (const EComponentError& E) {
    throw EApiError(404, "unknown_component", E.Message());
  }
}

// One unknown name fails the whole list. Every entry comes from Component, which is what lets
// callers cast the elements back to TComponent.
std::vector<TPersistent*> TDesignApi::Components(const std::vector<std::string>& Names) const {
  std::vector<TPersistent*> Selection;
  for (const std::string& Name : Names) Selection.push_back(Component(Name));
  return Selection;
}

// Accepts a bare file name and joins it to the form's folder. Separators of either kind, a leading
// dot, a zero byte and more than 255 bytes are refused, and so is a name with two dots in a row
// anywhere, such as "a..png".
std::filesystem::path TDesignApi::BesideForm(const std::string& Name) const {
  if (Name.empty() || Name == "." || Name == ".." || Name.find('/') != std::string::npos ||
      Name.find('\\') != std::string::npos || Name.find('\0') != std::string::npos ||
      Name.find("..") != std::string::npos || Name[0] == '.' || Name.size() > 255)
    BadRequest("'" + Name + "' is not a plain file name beside the form (no folders, no '..')");
  // Only the path is built here; whether the file exists is left to the code that opens it.
  return FSession.FileName().parent_path() / Name;
}

// ---------------------------------------------------------------------------
// Reading

json TDesignApi::SessionInfo() {
  TComponent* Root = FSession.Root();
  json Reports = json::array();
  for (int I = 0; I < Root->ComponentCount(); ++I)
    if (Is<TQuickRep>(Root->Components(I))) Reports.push_back(Root->Components(I)->Name());
  // The grid follows the first report, also when the form holds several. Without a report the unit
  // is Pixels and the step 4.
  TQuickRep* Report = FirstReport(Root);
  const TQRUnit Units = Report ? Report->Units() : Pixels;
  const long double Step = GridStep(Units);
  // The step on screen, which shrinks and grows with the report's zoom: for a report in Pixels at
  // zoom 50 it is 4 * 50 / 100 = 2.
  const double StepPixels =
      Report ? static_cast<double>(QRConvertUnits(Step, Units, Pixels) * Report->Zoom() / 100)
             : static_cast<double>(Step);
  return {{"api", 1},
          {"version", FVersion},
          {"file", FSession.FileName().filename().string()},
          {"root", Root->Name()},
          {"rootClass", Root->ClassName()},
          {"format", FSession.Format() == sofBinary ? "binary" : "text"},
          {"modified", FCurrent != FSaved},
          {"canUndo", !FUndo.empty()},
          {"canRedo", !FRedo.empty()},
          {"units", GetEnumName(TypeInfo<TQRUnit>(), static_cast<std::int64_t>(Units))},
          {"grid",
           {{"step", static_cast<double>(Step)},
            {"units", GetEnumName(TypeInfo<TQRUnit>(), static_cast<std::int64_t>(Units))},
            {"pixels", StepPixels}}},
          {"reports", Reports}};
}

json TDesignApi::Palette() {
  json Pages = json::array();
  for (const TPalettePage& Page : GetPalettePages()) {
    json Buttons = json::array();
    for (const TPaletteEntry& Button : Page.Buttons) {
      const std::string Name = Button.ComponentClass->Name;
      // The image is looked up here without being decoded, so that the page gets null and no dead
      // address when a class has none.
      const bool HasImage =
          Button.Module && FindResource(Button.Module, RT_BITMAP, UpperCase(Name)) != nullptr;
      // The address in "icon" is the one Handle passes on to Icon, with the same class name and
      // ".png".
      Buttons.push_back(
          {{"class", Name},
           {"package", Button.Module ? GetPackageDescriptor(Button.Module).Name : "(program)"},
           {"icon", HasImage ? json("/api/icon/" + Name + ".png") : json(nullptr)}});
    }
    Pages.push_back({{"name", Page.Name}, {"buttons", Buttons}});
  }
  return {{"pages", Pages}};
}

TApiReply TDesignApi::Icon(const std::string& File) {
  const std::string Suffix = ".png";
  // The size must exceed the suffix, so ".png" on its own, with no class name, is refused.
  if (File.size() <= Suffix.size() ||
      File.compare(File.size() - Suffix.size(), Suffix.size(), Suffix))
    throw EApiError(404, "not_found", "No icon " + File);
  const std::string Class = File.substr(0, File.size() - Suffix.size());
  for (const TPalettePage& Page : GetPalettePages())
    for (const TPaletteEntry& Button : Page.Buttons) {
      // Buttons without a module have no resources to search. The loop goes on after a match
      // without an image, in case another button of that class has one.
      if (!SameText(Button.ComponentClass->Name, Class) || !Button.Module) continue;
      const std::string ResourceName = UpperCase(Button.ComponentClass->Name);
      if (const TPackageResource* Image = FindResource(Button.Module, RT_BITMAP, ResourceName)) {
        TApiReply Reply;
        Reply.ContentType = "image/png";
        Reply.Body = PaletteIconPng(Image->Data, Image->Size, ResourceName);
        return Reply;
      }
    }
  throw EApiError(404, "not_found", "No palette image for " + Class);
}

// Answers with two parts: the visible controls nested as they lie on the page, and a flat list of
// the remaining components with the name of the parent they belong to.
json TDesignApi::Tree() {
  TComponent* Root = FSession.Root();
  // A std::function, because the lambda has to call itself by name for the children.
  std::function<json(TControl*)> Node = [&](TControl* Control) {
    json N = {{"name", Control->Name()},
              {"class", Control->ClassName()},
              {"bounds", BoundsJson(AbsoluteBounds(Control))},
              {"acceptsControls", Control->ControlStyle().Contains(csAcceptsControls)},
              {"printable", Is<TQRPrintable>(Control)},
              {"band", Is<TQRBand>(Control)}};
    // "chart" names the chart held by a host. A control that is itself a chart gets null, as its
    // own name says it already.
    TCustomChart* Inner = Is<TCustomChart>(Control) ? nullptr : ChartOf(Control);
    N["chart"] = Inner ? json(Inner->Name()) : json(nullptr);
    json Children = json::array();
    if (auto* Win = dynamic_cast<TWinControl*>(Control))
      for (int I = 0; I < Win->ControlCount(); ++I) {
        TControl* Child = Win->Controls(I);
        // An inner chart is left out as a node, because its host shows its name and stands for it
        // on the page.
        if (!Child->Visible() || IsInnerChart(Child)) continue;
        Children.push_back(Node(Child));
      }
    N["children"] = Children;
    return N;
  };
  json Top;
  if (auto* Form = dynamic_cast<TCustomForm*>(Root)) {
    Top = Node(Form);
    // The root's box is the picture's.
    const TPoint Size = ViewSize(Form);
    Top["bounds"] = BoundsJson({0, 0, Size.X, Size.Y});
  } else {
    Top = {{"name", Root->Name()}, {"class", Root->ClassName()}, {"children", json::array()}};
  }
  json Others = json::array();
  for (int I = 0; I < Root->ComponentCount(); ++I) {
    TComponent* C = Root->Components(I);
    // Stays null for components that belong to nothing on the page, such as a dataset.
    json Parent = nullptr;
    if (auto* Series = dynamic_cast<TChartSeries*>(C)) {
      if (Series->ParentChart()) Parent = Series->ParentChart()->Name();
    } else if (IsInnerChart(C)) {
      // The casts hold because IsInnerChart has just established that C is a chart with a parent.
      Parent = static_cast<TControl*>(C)->Parent()->Name();
    } else if (Is<TControl>(C)) {
      // Other controls are the business of the nested part and would otherwise be listed twice.
      continue;
    }
    Others.push_back({{"name", C->Name()}, {"class", C->ClassName()}, {"parent", Parent}});
  }
  return {{"version", FVersion}, {"root", Top}, {"components", Others}};
}

TApiReply TDesignApi::Render(const TApiQuery& Query) {
  // Zoom defaults to 1 and may run from a quarter to four times.
  const double Zoom = QueryNumber(Query, "zoom", 1, 0.25, 4);
  return BytesReply(PngBytes(*FSession.RenderView(Zoom)), "image/png", FVersion);
}

TApiReply TDesignApi::ChartPng(const TApiQuery& Query) {
  TComponent* C = Component(RequiredQuery(Query, "chart"));
  TCustomChart* Chart = ChartOf(C);
  if (!Chart) throw EApiError(422, "failed", C->Name() + " (" + C->ClassName() + ") holds no chart");
  // The host's part of the design page: the chart as the page shows it.
  auto* Shown =
      IsInnerChart(Chart) ? static_cast<TControl*>(Chart->Parent()) : static_cast<TControl*>(Chart);
  const double Zoom = QueryNumber(Query, "zoom", 1, 0.25, 4);
  const TRect R = AbsoluteBounds(Shown);
  TOwned<TBitmap> Page = FSession.RenderView(Zoom);
  // Rounded up so that a part of a pixel at the edge is kept: 101 pixels at zoom 1.5 make 151.5,
  // so the picture is 152 wide. At least one pixel is needed, as PngBytes refuses an empty
  // picture.
  const int W = std::max(1, static_cast<int>(std::ceil((R.Right - R.Left) * Zoom)));
  const int H = std::max(1, static_cast<int>(std::ceil((R.Bottom - R.Top) * Zoom)));
  TBitmap Part(W, H);
  cairo_t* Context = cairo_create(Part.Surface());
  // The page is shifted left and up by the control's scaled position, so that its corner falls on
  // (0, 0) of the part. What lies outside the part is clipped.
  cairo_set_source_surface(Context, Page->Surface(), -R.Left * Zoom, -R.Top * Zoom);
  cairo_paint(Context);
  cairo_destroy(Context);
  cairo_surface_flush(Part.Surface());
  return BytesReply(PngBytes(Part), "image/png", FVersion);
}

json TDesignApi::Properties(const TApiQuery& Query) {
  const std::vector<std::string> Names = SplitNames(RequiredQuery(Query, "components"));
  // RequiredQuery lets "," through, since it is not empty, but it splits into no names at all.
  if (Names.empty()) BadRequest("?components= names no component");
  TObjectInspector Inspector(FSession.Designer());
  Inspector.SetSelection(Components(Names));
  json Rows = json::array();
  for (const TInspectorRow& Row : Inspector.Rows(true)) {
    const TPropertyAttributes Attributes = Row.Attributes;
    json R = {{"path", Row.Path},
              {"name", Row.Editor->GetName()},
              {"level", Row.Level},
              {"value", Row.Value},
              {"editor", Row.EditorClassName},
              {"kind", Row.EditorClassName == "TSetElementProperty"
                           ? std::string("setElement")
                           : KindName(Row.Editor->GetPropType())},
              {"attributes", AttributeNames(Attributes)},
              {"readOnly", Attributes.Contains(paReadOnly)}};
    // A string list reads as its class; the lines come along for a
    // multi-line editor.
    if (Row.Editor->GetPropType() && Row.Editor->GetPropType()->Kind == tkClass)
      if (auto* Lines = dynamic_cast<TStrings*>(Row.Editor->GetObjectValueAt(0)))
        R["text"] = Lines->Text();
    // Values are collected only for editors that offer a list; for the others the key is absent,
    // not an empty array.
    if (Attributes.Contains(paValueList)) {
      json Values = json::array();
      Row.Editor->GetValues([&Values](const std::string& V) { Values.push_back(V); });
      R["values"] = Values;
    }
    Rows.push_back(std::move(R));
  }
  return {{"version", FVersion}, {"components", Names}, {"rows", Rows}};
}

json TDesignApi::Verbs(const TApiQuery& Query) {
  TComponent* C = Component(RequiredQuery(Query, "component"));
  auto Editor = GetComponentEditor(C, FSession.Designer());
  json List = json::array();
  for (int I = 0; I < Editor->GetVerbCount(); ++I) {
    // A temporary menu item gives the editor the chance to hide, disable or check the verb before
    // it is described.
    TDesignMenuItem Item(Editor->GetVerb(I));
    Editor->PrepareItem(I, &Item);
    if (!Item.Visible()) continue;
    // The index is the editor's own and not the place in this list, since hidden verbs leave gaps
    // and RunVerb expects the editor's number.
    List.push_back({{"index", I},
                    {"caption", Item.Caption()},
                    {"enabled", Item.Enabled()},
                    {"checked", Item.Checked()}});
  }
  return {{"version", FVersion}, {"component", C->Name()}, {"verbs", List}};
}

json TDesignApi::Chart(const TApiQuery& Query) {
  TComponent* C = Component(RequiredQuery(Query, "chart"));
  TCustomChart* Chart = ChartOf(C);
  if (!Chart) throw EApiError(422, "failed", C->Name() + " (" + C->ClassName() + ") holds no chart");
  json Classes = json::array();
  // Only series whose class is registered are offered, which are the ones SeriesClass will accept.
  for (const auto& [Class, Title] : SeriesClasses)
    if (GetClass(Class)) Classes.push_back({{"class", Class}, {"name", Title}});
  json Datasets = json::array();
  TComponent* Root = FSession.Root();
  for (int I = 0; I < Root->ComponentCount(); ++I)
    if (Is<TDataSet>(Root->Components(I))) Datasets.push_back(Root->Components(I)->Name());
  json Series = json::array();
  for (int I = 0; I < Chart->SeriesCount(); ++I) {
    TChartSeries* S = Chart->GetSeries(I);
    Series.push_back({{"name", S->Name()},
                      {"class", S->ClassName()},
                      {"title", S->Title()},
                      {"dataSource", S->DataSource() ? S->DataSource()->Name() : std::string()},
                      {"xLabelsSource", S->XLabelsSource()},
                      {"yValuesSource", S->YValues()->ValueSource()},
                      {"color", ColorToString(S->SeriesColor())},
                      {"active", S->Active()},
                      {"points", S->Count()}});
  }
  auto* Host = dynamic_cast<TControl*>(Chart->Parent());
  // "host" is set for a chart inside a printable only; a chart that lies on the page by itself
  // answers null.
  return {{"version", FVersion},
          {"chart", Chart->Name()},
          {"host", IsInnerChart(Chart) && Host ? json(Host->Name()) : json(nullptr)},
          {"seriesClasses", Classes},
          {"datasets", Datasets},
          {"series", Series}};
}

json TDesignApi::Fields(const TApiQuery& Query) {
  TComponent* C = Component(RequiredQuery(Query, "dataset"));
  auto* Data = dynamic_cast<TDataSet*>(C);
  if (!Data) throw EApiError(422, "failed", C->Name() + " (" + C->ClassName() + ") is no dataset");
  json List = json::array();
  // Reads the field list as the dataset holds it now; "open" in the reply tells whether the
  // dataset is active.
  for (int I = 0; I < Data->FieldCount(); ++I) {
    TField* F = Data->Fields()->Fields(I);
    List.push_back(
        {{"name", F->FieldName()},
         {"type", GetEnumName(TypeInfo<TFieldType>(), static_cast<std::int64_t>(F->DataType()))}});
  }
  return {{"version", FVersion},
          {"dataset", Data->Name()},
          {"open", Data->Active()},
          {"fields", List}};
}

// Prints the report once and keeps pages and PDF together. The reference returned stays valid
// until a later call prints anew, so it must be used before then. A Dpi of 0 means that any
// resolution will do.
TDesignApi::TPrinted& TDesignApi::Printed(const std::string& ReportName, int Dpi) {
  // After pages at 150 dpi, a request for the PDF (Dpi 0) is served from the cache, while one for
  // pages at 96 dpi prints again. A new version of the form makes the entry useless.
  if (FPrinted && FPrinted->Version == FVersion && SameText(FPrinted->Report, ReportName) &&
      (Dpi == 0 || FPrinted->Dpi == Dpi))
    return *FPrinted;
  // The form as it stands, read afresh as vynreport reads a form: not
  // designing, its connections held closed until the design data applies.
  TComponent* Root = FSession.Root();
  TClass RootClass = Root->ClassType();
  // A separate instance of the root's class without an owner, so printing does not disturb the
  // form being designed.
  TOwned<TComponent> Copy(RootClass->Create(nullptr));
  TReadOptions Options;
  Options.KeepUnboundMethods = true;
  Options.HoldConnectionsClosed = true;
  // Read from FCurrent, so the preview shows unsaved changes too; the file name is passed along
  // with the text.
  ReadComponentBytes(FCurrent, Copy.get(), FSession.FileName().string(), Options);
  SetFormFileName(Copy.get(), FSession.FileName());
  TDataSettings Settings;
  Settings.Database = FSession.DataOptions().Database;
  Settings.Connections = FSession.DataOptions().Connections;
  Settings.Params = FSession.DataOptions().Params;
  // Settings come before OpenFormData, so the datasets open with the database, connections and
  // parameters of this session.
  ApplyDataSettings(Copy.get(), Settings);
  // The handler logs the failure and does not throw, so a dataset that cannot be opened does not
  // by itself turn into an error reply.
  OpenFormData(Copy.get(), [](TDataSet* Query, const std::exception& E) {
    std::cerr << "vynide: preview: " << Query->Name() << " shows no data: " << E.what() << "\n";
  });
  TQuickRep* Report = nullptr;
  if (ReportName.empty()) {
    Report = FirstReport(Copy.get());
    if (!Report) throw EApiError(422, "failed", "The form holds no report (TQuickRep)");
  } else {
    Report = dynamic_cast<TQuickRep*>(Copy->FindComponent(ReportName));
    if (!Report) throw EApiError(404, "unknown_component", "No report named " + ReportName);
  }
  // Filled locally and moved into the cache at the end: if printing fails, the earlier entry stays
  // whole.
  TPrinted P;
  P.Version = FVersion;
  P.Report = ReportName;
  // With no resolution asked for, pages are made at 96 dpi, the default of PreviewPage, so the
  // usual sequence of preview and pages prints once.
  P.Dpi = Dpi == 0 ? 96 : Dpi;
  // The files are read into memory before the function ends, because the folder goes away with
  // this object.
  const TScratchDir Scratch;
  for (const std::filesystem::path& Page : Report->ExportPages(Scratch.Path / "page", P.Dpi))
    P.Pages.push_back(LoadBytesFromFile(Page));
  Report->Print(Scratch.Path / "report.pdf");
  P.Pdf = LoadBytesFromFile(Scratch.Path / "report.pdf");
  FPrinted = std::move(P);
  return *FPrinted;
}

// Does the printing and answers with the page count; the pages are then fetched one by one from
// the cache through PreviewPage.
json TDesignApi::Preview(const TApiQuery& Query) {
  const std::string Report = QueryValue(Query, "report").value_or("");
  TPrinted& P = Printed(Report, 0);
  return {{"version", FVersion}, {"report", Report}, {"pages", P.Pages.size()}};
}

TApiReply TDesignApi::PreviewPage(const TApiQuery& Query) {
  // Both numbers are cut to whole ones: n=2.7 asks for page 2. Pages count from 1, hence the N - 1
  // below.
  const int Dpi = static_cast<int>(QueryNumber(Query, "dpi", 96, 24, 300));
  const int N = static_cast<int>(QueryNumber(Query, "n", 1, 1, 1e6));
  TPrinted& P = Printed(QueryValue(Query, "report").value_or(""), Dpi);
  if (N > static_cast<int>(P.Pages.size()))
    throw EApiError(404, "not_found",
                    "The report has " + std::to_string(P.Pages.size()) + " pages, not " +
                        std::to_string(N));
  return BytesReply(P.Pages[N - 1], "image/png", FVersion);
}

TApiReply TDesignApi::PreviewPdf(const TApiQuery& Query) {
  TPrinted& P = Printed(QueryValue(Query, "report").value_or(""), 0);
  TApiReply Reply = BytesReply(P.Pdf, "application/pdf", FVersion);
  std::string Name = FSession.FileName().stem().string() + ".pdf";
  // A quote would end the quoted file name in the header early, and a line break would end the
  // header itself, so such characters become underscores.
  std::replace_if(
      Name.begin(), Name.end(), [](char C) { return C == '"' || C < ' '; }, '_');
  Reply.Headers["Content-Disposition"] = "attachment; filename=\"" + Name + "\"";
  return Reply;
}

// ---------------------------------------------------------------------------
// Changes

json TDesignApi::SetProperty(const json& Body) {
  TObjectInspector Inspector(FSession.Designer());
  const std::vector<TPersistent*> Selection = Components(NamesField(Body, "components"));
  // Touched before the value is set, so for a series the chart noted is the one it belonged to
  // before the change.
  for (TPersistent* P : Selection) Touch(static_cast<TComponent*>(P));
  Inspector.SetSelection(Selection);
  const std::string Path = StringField(Body, "path");
  const std::string Value = StringField(Body, "value");
  try {
    Inspector.SetValue(Path, Value);
  } catch (const EApiError&) {
    throw;
  } catch (const std::exception& E) {
    throw EApiError(422, "bad_value", E.what());
  }
  return json::object();
}

// Runs a property's dialog without a dialog: the file that the user would choose comes with the
// request. The checks up to Change alter nothing, so they may run before the version is looked at.
json TDesignApi::EditProperty(const json& Body) {
  TObjectInspector Inspector(FSession.Designer());
  const std::vector<TPersistent*> Selection = Components(NamesField(Body, "components"));
  Inspector.SetSelection(Selection);
  const std::string Path = StringField(Body, "path");
  const std::optional<std::string> File = OptionalString(Body, "file");
  TInterfacePtr<TPropertyEditor> Editor;
  try {
    Editor = Inspector.FindEditor(Path);
  } catch (const std::exception& E) {
    throw EApiError(422, "bad_value", E.what());
  }
  if (!Editor->GetAttributes().Contains(paDialog))
    throw EApiError(422, "failed", "Property '" + Path + "' has no dialog");
  // A chart is designed in the page's own chart designer.
  if (Editor->GetPropType() && Editor->GetPropType()->Kind == tkClass)
    if (auto* Chart = dynamic_cast<TCustomChart*>(Editor->GetObjectValueAt(0))) {
      // This answer does not go through Change, so the version is checked here.
      CheckVersion(Body);
      return {{"version", FVersion}, {"dialog", "chart"}, {"chart", Chart->Name()}};
    }
  std::optional<std::filesystem::path> Answer;
  // The name is checked before the change starts. Whether the editor asks for a file at all is
  // known only after it has run.
  if (File) Answer = BesideForm(*File);
  return Change(Body, [&] {
    for (TPersistent* P : Selection) Touch(static_cast<TComponent*>(P));
    bool Asked = false;
    TFormDesigner* Designer = FSession.Designer();
    // The editor calls this hook where it would open a file dialog. The lambda refers to local
    // variables, so it must not outlive this call.
    Designer->OnOpenFile = [&](const std::string&) -> std::optional<std::filesystem::path> {
      Asked = true;
      if (!Answer) BadRequest("Property '" + Path + "' loads a file: the request needs \"file\"");
      return Answer;
    };
    // Clears the hook however the lambda is left, by return or by exception, before the variables
    // it refers to are gone.
    struct TNoDialog {
      TFormDesigner* Designer;
      ~TNoDialog() { Designer->OnOpenFile = nullptr; }
    } NoDialog{Designer};
    try {
      Inspector.Edit(Path);
    } catch (const EApiError&) {
      throw;
    } catch (const std::exception& E) {
      throw EApiError(422, "failed", E.what());
    }
    // A file that nobody asked for is an error. It is thrown inside Change, so whatever the editor
    // did is put back.
    if (Answer && !Asked) BadRequest("Property '" + Path + "' opens no file");
    return json::object();
  });
}

// Verbs are addressed by the editor's index, as Verbs lists them. A chart's editor is handled
// apart, because its first three verbs need an answer other than running them directly.
json TDesignApi::RunVerb(const json& Body) {
  TComponent* C = Component(StringField(Body, "component"));
  const json& IndexField = Field(Body, "index");
  if (!IndexField.is_number_integer()) BadRequest("\"index\" must be an integer");
  const int Index = IndexField.get<int>();
  auto Editor = GetComponentEditor(C, FSession.Designer());
  if (Index < 0 || Index >= Editor->GetVerbCount())
    throw EApiError(422, "failed",
                    C->Name() + " has no verb " + std::to_string(Index) + " (it has " +
                        std::to_string(Editor->GetVerbCount()) + ")");
  if (dynamic_cast<TChartCompEditor*>(Editor.get())) {
    TCustomChart* Chart = ChartOf(C);
    // Done here because two of the answers below return without Change; for the export Change
    // checks once more.
    CheckVersion(Body);
    // The chart editor's verbs: the designer is the page's; the export goes
    // beside the form; the library's text is answered.
    if (Index == 0 && Chart)
      return {{"version", FVersion}, {"dialog", "chart"}, {"chart", Chart->Name()}};
    if (Index == 2) return {{"version", FVersion}, {"message", VynChartAboutText()}};
    if (Index == 1) {
      return Change(Body, [&] {
        // The export is steered by the process's working folder, which affects the whole process,
        // so it is switched just for this call.
        const std::filesystem::path Before = std::filesystem::current_path();
        const std::filesystem::path Folder =
            std::filesystem::absolute(FSession.FileName()).parent_path();
        std::filesystem::current_path(Folder);
        // Goes back to the former folder on every way out, before Change writes the form's text.
        // Failure to do so is ignored, since a destructor must not throw.
        struct TBack {
          std::filesystem::path Folder;
          ~TBack() {
            std::error_code Ignored;
            std::filesystem::current_path(Folder, Ignored);
          }
        } Back{Before};
        try {
          Editor->ExecuteVerb(Index);
        } catch (const std::exception& E) {
          throw EApiError(422, "failed", E.what());
        }
        const std::string Name = Chart ? Chart->Name() : C->Name();
        return json{{"message", "Exported " + Name + ".png, .svg and .pdf to " + Folder.string()}};
      });
    }
  }
  return Change(Body, [&] {
    try {
      Editor->ExecuteVerb(Index);
    } catch (const std::exception& E) {
      throw EApiError(422, "failed", E.what());
    }
    return json::object();
  });
}

json TDesignApi::Drop(const json& Body) {
  const std::string Class = StringField(Body, "class");
  // The position counts in pixels of the form's picture and is rounded to the nearest whole one.
  const int X = static_cast<int>(std::lround(NumberField(Body, "left")));
  const int Y = static_cast<int>(std::lround(NumberField(Body, "top")));
  TWinControl* Parent = nullptr;
  if (auto Name = OptionalString(Body, "parent")) {
    // A named parent must be a windowed control; without a name, the deepest container under the
    // point is taken.
    Parent = dynamic_cast<TWinControl*>(Component(*Name));
    if (!Parent) throw EApiError(422, "failed", *Name + " does not accept controls dropped onto it");
  } else if (auto* Form = dynamic_cast<TWinControl*>(FSession.Root())) {
    Parent = ContainerAt(Form, X, Y);
  } else {
    throw EApiError(422, "failed", "The form cannot hold controls");
  }
  const TPoint Origin = ClientOrigin(Parent);
  // From the picture's coordinates to those of the parent: a drop at 120 into a parent that starts
  // at 100 lands at 20.
  TPoint At{X - Origin.X, Y - Origin.Y};
  auto* Band = dynamic_cast<TQRBand*>(Parent);
  TQuickRep* Report = Band ? Band->ParentReport() : nullptr;
  long double Left = 0;
  long double Top = 0;
  if (Report) {
    const long double Step = GridStep(Report->Units());
    // On a band the position snaps to the grid in report units and is then turned back into
    // pixels. Positions left of or above the band's corner become 0.
    Left = std::max<long double>(0, Snap(Report->FromScreen(At.X), Step));
    Top = std::max<long double>(0, Snap(Report->FromScreen(At.Y), Step));
    At = {Report->ToScreen(Left), Report->ToScreen(Top)};
  }
  std::string Grown;
  TComponent* Created;
  try {
    // Grown is an output: what the session writes to it becomes the message of the reply.
    Created = FSession.DropComponent(Parent->Name(), Class, At, Grown);
  } catch (const EClassNotFound& E) {
    throw EApiError(422, "bad_value", E.what());
  } catch (const std::exception& E) {
    throw EApiError(422, "failed", E.what());
  }
  if (auto* Printable = dynamic_cast<TQRPrintable*>(Created); Printable && Report) {
    // The exact values are set once more in report units, since the trip through whole pixels can
    // move them off the grid.
    Printable->Size()->SetLeft(Left);
    Printable->Size()->SetTop(Top);
  }
  json Reply = {{"component", Created->Name()}};
  // Cuts off trailing line breaks. If there is nothing else, find_last_not_of gives npos, npos + 1
  // wraps to 0 and the message is empty.
  if (!Grown.empty()) Reply["message"] = Grown.substr(0, Grown.find_last_not_of('\n') + 1);
  return Reply;
}

json TDesignApi::Delete(const json& Body) {
  const std::vector<std::string> Names = NamesField(Body, "components");
  // All names are checked before the first component is freed.
  for (TPersistent* P : Components(Names)) {
    auto* C = static_cast<TComponent*>(P);
    if (C == FSession.Root())
      throw EApiError(422, "failed", "The form " + C->Name() + " itself cannot be deleted");
    if (IsInnerChart(C))
      throw EApiError(422, "failed",
                      C->Name() + " is the chart of " + static_cast<TControl*>(C)->Parent()->Name() +
                          ": delete the host instead");
  }
  // The selection is moved to the root, so the designer is not left with a component that is about
  // to be freed.
  FSession.Designer()->SelectComponent(FSession.Root());
  TComponent* Root = FSession.Root();
  // By name again: a band freed first takes its printables with it. The
  // series and tools of a chart inside belong to the form, not to the
  // chart, and go with it.
  for (const std::string& Name : Names) {
    TComponent* C = Root->FindComponent(Name);
    // Missing by now means that it went with an earlier one, or that the name was sent twice.
    if (!C) continue;
    std::vector<TComponent*> Held;
    // Walks down through nested controls, so the series of charts inside a deleted band are found
    // as well.
    std::function<void(TComponent*)> Collect = [&](TComponent* X) {
      if (auto* Chart = dynamic_cast<TCustomChart*>(X))
        Chart->GetChildren([&Held](TComponent* Child) { Held.push_back(Child); }, Root);
      if (auto* Win = dynamic_cast<TWinControl*>(X))
        for (int I = 0; I < Win->ControlCount(); ++I) Collect(Win->Controls(I));
    };
    Collect(C);
    // Freed after the walk, not during it, because freeing alters the lists being walked; and
    // before C, whose charts they belong to.
    for (TComponent* Child : Held) Child->Free();
    C->Free();
  }
  FSession.Designer()->Modified();
  return json::object();
}

// Applies the changes in order, so a later one sees the effects of those before it. An error in
// one throws out of Change's operation, and the earlier ones are put back with it.
json TDesignApi::Bounds(const json& Body) {
  const json& Changes = Field(Body, "changes");
  if (!Changes.is_array() || Changes.empty()) BadRequest("\"changes\" must be a list");
  for (const json& Item : Changes) {
    if (!Item.is_object()) BadRequest("Each change must be an object");
    TComponent* C = Component(StringField(Item, "component"));
    auto* Control = dynamic_cast<TControl*>(C);
    // Without a parent there is no page to lie on; that rules out the form itself too.
    if (!Control || !Control->Parent())
      throw EApiError(422, "failed", C->Name() + " (" + C->ClassName() + ") is not on the page");
    const int X = static_cast<int>(std::lround(NumberField(Item, "left")));
    const int Y = static_cast<int>(std::lround(NumberField(Item, "top")));
    const int W = static_cast<int>(std::lround(NumberField(Item, "width")));
    const int H = static_cast<int>(std::lround(NumberField(Item, "height")));
    if (W < 1 || H < 1) throw EApiError(422, "bad_value", C->Name() + ": a size must be positive");
    if (auto* Band = dynamic_cast<TQRBand*>(Control)) {
      // A band spans the page: only its height changes.
      TQuickRep* Report = Band->ParentReport();
      if (!Report) throw EApiError(422, "failed", Band->Name() + " is on no report");
      const long double Step = GridStep(Report->Units());
      try {
        // At least one grid step high. For a band the other three numbers have to be valid but are
        // not used.
        Band->Size()->SetHeight(std::max(Step, Snap(Report->FromScreen(H), Step)));
      } catch (const std::exception& E) {
        throw EApiError(422, "bad_value", E.what());
      }
      continue;
    }
    auto* Printable = dynamic_cast<TQRPrintable*>(Control);
    TQuickRep* Report = Printable ? Printable->ParentReport() : nullptr;
    if (!Report) {
      const TPoint Origin = ClientOrigin(Control->Parent());
      // Controls outside a report have no report units, so they take the pixels as given, without
      // a grid.
      Control->SetBounds(X - Origin.X, Y - Origin.Y, W, H);
      continue;
    }
    // Dragged onto another band: the printable moves there.
    if (auto* Form = dynamic_cast<TWinControl*>(FSession.Root()))
      if (auto* Target = dynamic_cast<TQRBand*>(ContainerAt(Form, X, Y));
          Target && Target != Control->Parent() && Target->ParentReport() == Report)
        Control->SetParent(Target);
    const TPoint Origin = ClientOrigin(Control->Parent());
    const long double Step = GridStep(Report->Units());
    try {
      TQRPrintableSize* Size = Printable->Size();
      // A label sized to its text keeps its text's size: the form would
      // take it again whenever it is read.
      const auto* Label = dynamic_cast<TQRCustomLabel*>(Printable);
      // A label that wraps keeps a width of its own, so it can be resized even when it sizes
      // itself.
      if (!Label || !Label->AutoSize() || Label->WordWrap()) {
        // Width and height are at least one step, so that snapping a narrow control does not give
        // zero: 1 pixel with a step of 4 would round to 0 and becomes 4.
        Size->SetWidth(std::max(Step, Snap(Report->FromScreen(W), Step)));
        Size->SetHeight(std::max(Step, Snap(Report->FromScreen(H), Step)));
      }
      Size->SetLeft(std::max<long double>(0, Snap(Report->FromScreen(X - Origin.X), Step)));
      Size->SetTop(std::max<long double>(0, Snap(Report->FromScreen(Y - Origin.Y), Step)));
      // Comes last, when band, size and position are settled.
      FSession.FitOnItsBand(Control);
    } catch (const std::exception& E) {
      throw EApiError(422, "failed", E.what());
    }
  }
  FSession.Designer()->Modified();
  return json::object();
}

// The operation is done on text: the chart is written out, its blocks are added, removed, moved or
// retyped, and the result is read back into it. "add" names a chart, or its host, while the others
// name a series and find the chart through it.
json TDesignApi::ChartSeries(const std::string& Op, const json& Body) {
  TCustomChart* Chart = nullptr;
  TChartSeries* Series = nullptr;
  if (Op == "add") {
    TComponent* C = Component(StringField(Body, "chart"));
    Chart = ChartOf(C);
    if (!Chart)
      throw EApiError(422, "failed", C->Name() + " (" + C->ClassName() + ") holds no chart");
  } else {
    TComponent* C = Component(StringField(Body, "series"));
    Series = dynamic_cast<TChartSeries*>(C);
    if (!Series || !Series->ParentChart())
      throw EApiError(422, "failed", C->Name() + " (" + C->ClassName() + ") is no series of a chart");
    Chart = Series->ParentChart();
  }
  // Through the chart designer's text, as the text editor route does: all or
  // nothing, with the names checked against the form.
  TChartText Parts = SplitChartText(ChartDesignText(Chart));
  // Finds a child's block by name. A component that exists but is not in the text is an internal
  // error, not a bad request.
  auto Position = [&](const std::string& Name) {
    for (std::size_t I = 0; I < Parts.Children.size(); ++I)
      if (Parts.Children[I].first == UpperCase(Name)) return I;
    throw EApiError(500, "internal", Name + " is missing from the chart designer's text");
  };
  json Reply = json::object();
  if (Op == "add") {
    TClass Class = SeriesClass(StringField(Body, "class"));
    // The name is unique in the whole form, because series belong to the form and not to the
    // chart.
    const std::string Name = FSession.Designer()->UniqueName("Series");
    // An empty block is enough: properties that are not mentioned keep the defaults of the new
    // series. It goes after all present children.
    Parts.Children.emplace_back(UpperCase(Name),
                                "  object " + Name + ": " + Class->Name + "\n  end\n");
    Reply["series"] = Name;
  } else if (Op == "remove") {
    Parts.Children.erase(Parts.Children.begin() +
                         static_cast<std::ptrdiff_t>(Position(Series->Name())));
  } else if (Op == "move") {
    const json& IndexField = Field(Body, "index");
    if (!IndexField.is_number_integer()) BadRequest("\"index\" must be an integer");
    const auto Index = IndexField.get<std::int64_t>();
    // The index counts series only; tools keep their places after them.
    std::vector<std::size_t> SeriesAt;
    for (std::size_t I = 0; I < Parts.Children.size(); ++I)
      if (auto* S =
              dynamic_cast<TChartSeries*>(FSession.Root()->FindComponent(Parts.Children[I].first));
          S && S->ParentChart() == Chart)
        SeriesAt.push_back(I);
    if (Index < 0 || Index >= static_cast<std::int64_t>(SeriesAt.size()))
      throw EApiError(422, "bad_value",
                      "Index " + std::to_string(Index) + " is outside the chart's " +
                          std::to_string(SeriesAt.size()) + " series");
    const std::size_t From = Position(Series->Name());
    auto Moved = Parts.Children[From];
    Parts.Children.erase(Parts.Children.begin() + static_cast<std::ptrdiff_t>(From));
    // The moved series is taken out of the list and the positions behind it drop by one, so both
    // lists agree again after the erase.
    SeriesAt.erase(std::find(SeriesAt.begin(), SeriesAt.end(), From));
    for (std::size_t& At : SeriesAt)
      if (At > From) --At;
    // Index is the place among the series after the move. For A, B, C and a tool, moving A to 2
    // leaves B and C at 0 and 1; 2 is past the end, so To is 1 + 1 = 2 and the order becomes B, C,
    // A, tool. Moving A to 1 puts it before C.
    const std::size_t To = static_cast<std::size_t>(Index) < SeriesAt.size()
                               ? SeriesAt[static_cast<std::size_t>(Index)]
                               : (SeriesAt.empty() ? 0 : SeriesAt.back() + 1);
    Parts.Children.insert(Parts.Children.begin() + static_cast<std::ptrdiff_t>(To), Moved);
  } else {
    TClass Class = SeriesClass(StringField(Body, "class"));
    auto& Block = Parts.Children[Position(Series->Name())].second;
    // The old class is taken from the live series, which is still unchanged while the text is
    // being edited.
    Block = RetypedBlock(Block, Series->ClassType(), Class);
  }
  // Noted before the text is read, so that Change refreshes the chart's data afterwards.
  Touch(Chart);
  try {
    ReadChartDesignText(Chart, Parts.Text(), "chart designer");
  } catch (const std::exception& E) {
    throw EApiError(422, "failed", E.what());
  }
  FSession.Designer()->Modified();
  return Reply;
}

// Saving leaves the text alone and so makes no new version, but a stale page must not save a state
// it has not seen.
json TDesignApi::Save(const json& Body) {
  CheckVersion(Body);
  const std::optional<std::string> File = OptionalString(Body, "file");
  const std::filesystem::path Target = File ? BesideForm(*File) : FSession.FileName();
  try {
    FSession.SaveTo(Target);
  } catch (const std::exception& E) {
    throw EApiError(422, "failed", E.what());
  }
  // Saving under another name is a copy: the form still counts as modified against its own file,
  // and FSaved stays.
  if (!File) {
    FSession.Designer()->ClearModified();
    FSaved = FCurrent;
  }
  return {{"version", FVersion}, {"file", std::filesystem::absolute(Target).string()}};
}

// One routine for both directions: the state on top of one stack becomes current, and the current
// one goes onto the other stack.
json TDesignApi::UndoRedo(bool Undo, const json& Body) {
  CheckVersion(Body);
  std::vector<std::string>& From = Undo ? FUndo : FRedo;
  std::vector<std::string>& To = Undo ? FRedo : FUndo;
  if (From.empty()) throw EApiError(422, "failed", Undo ? "Nothing to undo" : "Nothing to redo");
  try {
    // Loaded before the stacks are touched, so a failure here leaves the history as it was.
    FSession.Reload(From.back());
  } catch (const std::exception& E) {
    throw EApiError(500, "internal", E.what());
  }
  To.push_back(std::move(FCurrent));
  FCurrent = std::move(From.back());
  From.pop_back();
  // Counts up for undo as well. Going back to the old number would let stale requests pass and
  // would match a cached preview of a different text.
  ++FVersion;
  return {{"version", FVersion}};
}
