// What the form-reader targets share: read bytes as vynreport reads a report
// form (as a TForm, whatever class it declares), and check that what was read
// writes out as a form that reads back.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "repchart/QrVyn.h"
#include "vcl/Filer.h"
#include "vcl/Forms.h"

namespace fuzzing {

inline std::string ReadAndWrite(std::string Bytes) {
  TReader Reader(std::move(Bytes), "fuzz.dfm");
  TReadOptions Options;
  Options.KeepUnboundMethods = true;
  Reader.SetOptions(Options);
  TOwned<TComponent> Root = Reader.ReadRootComponentAs(TForm::ClassInfo());
  return WriteComponentBytes(Root.get(), sofText, Reader.DeclaredClassName());
}

inline void CheckFormRead(std::string Bytes) {
  static const bool Registered = [] {
    RegisterClass(TQRChart::ClassInfo());
    return true;
  }();
  (void)Registered;
  std::string Written;
  try {
    Written = ReadAndWrite(std::move(Bytes));
  } catch (const Exception&) {
    return;  // a clear refusal is the right answer to bad bytes
  }
  // What was read and written must read again. (Its second writing may
  // differ: a control can derive one property from another, such as a
  // report text's pixel height from its millimetres.)
  try {
    ReadAndWrite(Written);
  } catch (const Exception& E) {
    std::fprintf(stderr, "written form does not read back: %s\n%s\n", E.what(), Written.c_str());
    std::abort();
  }
}

}  // namespace fuzzing
