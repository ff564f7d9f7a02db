// One form open in design mode, and the commands a user (or a script) runs
// on it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DesignData.h"
#include "designide/FormDesigner.h"
#include "vcl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/Filer.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"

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
  TFormDesigner* Designer() const { return FDesigner.get(); }
  const std::filesystem::path& FileName() const { return FFileName; }
  TStreamOriginalFormat Format() const { return FFormat; }
  const TDesignDataOptions& DataOptions() const { return FDataOptions; }

  // The component of the form named Name (the form by its own name);
  // EComponentError otherwise.
  TComponent* Named(const std::string& Name) const;
  // Creates a CLASS on Parent (at Left, Top when given), as the drop command
  // does: the virtual constructor with the form as owner, a unique name, the
  // band grown to hold it (Grown says so). The new component is selected.
  TComponent* DropComponent(const std::string& ParentName, const std::string& ClassName,
                            const std::optional<TPoint>& At, std::string& Grown);
  // The form as it would be saved now, in Format (the design data withdrawn
  // while it is written).
  std::string FormBytes(TStreamOriginalFormat Format);
  // Replaces the form by Bytes (the form's text or binary, as FormBytes gives
  // it), with its design data opened again; the selection becomes the form.
  void Reload(const std::string& Bytes);
  // Writes the form to Target through a temporary file in its own format,
  // after checking that its reports print; the bytes read are written back
  // unchanged when nothing changed since.
  void SaveTo(const std::filesystem::path& Target);
  // The form as the designer shows it, everything scaled by Scale, covering
  // every control (a whole report page).
  TOwned<TBitmap> RenderView(double Scale);
  // A printable dropped on a band that it would overrun: the band grows to
  // hold it (the line to say so is returned), or the drop fails when a taller
  // band would not mend it.
  std::string FitOnItsBand(TControl* Control);

 private:
  void Load(std::string Bytes);
  void Drop(const std::vector<std::string>& Args);
  void Select(const std::vector<std::string>& Args);
  void Inspect(const std::vector<std::string>& Args);
  void Set(const std::vector<std::string>& Args);
  void EditProperty(const std::vector<std::string>& Args);
  void Verbs(const std::vector<std::string>& Args);
  void Verb(const std::vector<std::string>& Args);
  void View(const std::vector<std::string>& Args);
  void Save(const std::vector<std::string>& Args);

  TComponent* SingleSelection(const std::string& Command) const;

  std::filesystem::path FFileName;
  TDesignDataOptions FDataOptions;
  // The form's bytes as read, and as the form wrote them then: saving a form
  // whose bytes are still the latter writes the former.
  std::string FReadBytes;
  std::string FReadAsWritten;
  TStreamOriginalFormat FFormat = sofText;
  std::string FDeclaredClassName;
  TOwned<TComponent> FRoot;
  std::unique_ptr<TFormDesigner> FDesigner;
  std::unique_ptr<TDesignData> FData;
};

// The size of the form as the designer shows it: covering every visible
// control, a whole report page included, even when the form stores a
// smaller size (a new form's).
TPoint ViewSize(const TCustomForm* Form);

// Splits a script line into words as SplitShellWords does; an unbalanced
// quote is bad usage.
std::vector<std::string> SplitCommandLine(const std::string& Line);

// The commands, for --help.
extern const char* const DesignCommandsHelp;
