// One form open in design mode, and the commands a user (or a script) runs
// on it.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DesignData.h"
#include "designide/FormDesigner.h"
#include "vcl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/Filer.h"

// Bad usage of a command (unknown, wrong arguments): exit status 2.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TDesignSession {
 public:
  // Reads FileName in design mode: the root is designing before any of its
  // components is read, method names stay unbound. A root class that no
  // loaded package registers is read into a plain form, and its declared
  // name is kept for saving. The form's queries then open over Data (see
  // TDesignData); one that cannot open is reported on standard error.
  explicit TDesignSession(std::filesystem::path FileName, TDesignDataOptions Data = {});
  ~TDesignSession();

  // Runs one command (its words); raises EUsage for bad usage and the
  // platform's exceptions for failures.
  void Run(const std::vector<std::string>& Words);

  TComponent* Root() const { return FRoot.get(); }

 private:
  void Drop(const std::vector<std::string>& Args);
  void Select(const std::vector<std::string>& Args);
  void Inspect(const std::vector<std::string>& Args);
  void Set(const std::vector<std::string>& Args);
  void EditProperty(const std::vector<std::string>& Args);
  void Verbs(const std::vector<std::string>& Args);
  void Verb(const std::vector<std::string>& Args);
  void View(const std::vector<std::string>& Args);
  void Save(const std::vector<std::string>& Args);

  // A printable dropped on a band that it would overrun: the band grows to
  // hold it (the line to say so is returned), or the drop fails when a taller
  // band would not mend it.
  std::string FitOnItsBand(TControl* Control);
  TComponent* Named(const std::string& Name) const;
  TComponent* SingleSelection(const std::string& Command) const;

  std::filesystem::path FFileName;
  TStreamOriginalFormat FFormat = sofText;
  std::string FDeclaredClassName;
  TOwned<TComponent> FRoot;
  std::unique_ptr<TFormDesigner> FDesigner;
  std::unique_ptr<TDesignData> FData;
};

// Splits a script line into words as SplitShellWords does; an unbalanced
// quote is bad usage.
std::vector<std::string> SplitCommandLine(const std::string& Line);

// The commands, for --help.
extern const char* const DesignCommandsHelp;
