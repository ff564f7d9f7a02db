// Form streaming: the reader and the writer of component trees.
#include "vcl/Filer.h"

#include <algorithm>
#include <cstdint>

#include "FormCodec.h"
#include "vclinternal/ScopeGuard.h"

namespace {
// "Is a" through the object model's class chain: a few pointer steps, where
// dynamic_cast compares type names along the way (every property of a form).
template <class T>
T* ObjectAs(TObject* Obj) {
  // A null Obj and an object of another class both come out as null, so callers need one test. The
  // static_cast relies on InheritsFrom having been asked first.
  return Obj && Obj->InheritsFrom(T::ClassInfo()) ? static_cast<T*>(Obj) : nullptr;
}
}  // namespace

VCL_IMPLEMENT_CLASS(TFiler) {}
VCL_IMPLEMENT_CLASS(TReader) {}
VCL_IMPLEMENT_CLASS(TWriter) {}

TFiler::~TFiler() = default;

// ---------------------------------------------------------------------------
// Streaming hooks of the component model

void TComponent::ReadState(TReader* Reader) { Reader->ReadData(this); }

// WriteComponent has already written the object header when this runs. WriteData then writes a
// property list and a child list, each with its end marker, and an override has to leave both in
// the stream because ReadData reads the two in that order.
void TComponent::WriteState(TWriter* Writer) { Writer->WriteData(this); }

// One description serves both directions: a reader calls the first function when it meets
// "Strings", a writer the second when Count() is above zero. An empty list is therefore not
// written at all, and reading such a form leaves the lines the object already has.
void TStrings::DefineProperties(TFiler* Filer) {
  Filer->DefineProperty(
      "Strings",
      [this](TReader* Reader) {
        // The old lines must be copied before Clear below. The copy sits in a shared_ptr because
        // std::function needs a copyable closure, and the undo entry keeps it alive until it is
        // run or dropped.
        if (Reader->ChangesExisting()) {
          auto Old = std::make_shared<TStringList>();
          Old->Assign(this);
          Reader->AddUndo([this, Old] { Assign(Old.get()); });
        }
        Reader->ReadListBegin();
        {
          vcl_detail::TUpdateGuard Update(this);
          Clear();
          while (!Reader->EndOfList()) Add(Reader->ReadString());
        }
        Reader->ReadListEnd();
      },
      [this](TWriter* Writer) {
        Writer->WriteListBegin();
        for (int I = 0; I < Count(); ++I) Writer->WriteString(Get(I));
        Writer->WriteListEnd();
      },
      Count() > 0);
}

// ---------------------------------------------------------------------------
// TReader

struct TReader::TFixup {
  TPersistent* Instance;
  PPropInfo Prop;
  // The name as the form spells it, perhaps a dotted path; FindComponentPath takes it apart.
  std::string Name;
  std::size_t Mark;  // where the reference was read, for the message
  bool Existing;     // Instance existed before the read
};

// Watches the components a read touches, so that a component freed while the
// read runs (a host dropping a stale child, say) leaves the lists at once.
class TReader::TTracker : public TComponent {
 public:
  TTracker() : TComponent(nullptr) {}
  // Without this, tracked components would keep a notification entry for a tracker that no longer
  // exists.
  ~TTracker() override { Release(); }

  // Puts C under watch and records it for Loaded, and also for rollback if this read made it. The
  // search for duplicates runs from the back, and it keeps Loaded from being called twice on an
  // existing component that the form mentions twice.
  void Track(TComponent* C, bool CreatedByRead) {
    // A component the read made is new; only existing ones may come twice.
    if (!CreatedByRead && std::find(Read.rbegin(), Read.rend(), C) != Read.rend()) return;
    // Asks C to report its own end to Notification; otherwise Read and Created could hold a
    // pointer to a freed component.
    C->FreeNotification(this);
    Read.push_back(C);
    if (CreatedByRead) Created.push_back(C);
  }
  void Release() {
    // Last tracked first: each removal finds its entry at the back.
    while (!Read.empty()) {
      // A null entry stands for a component that has been freed, so there is nothing left to
      // unregister from.
      TComponent* C = Read.back();
      Read.pop_back();
      if (C) RemoveFreeNotification(C);
    }
    Created.clear();
  }

  std::vector<TComponent*> Read;     // in reading order, for Loaded; null once freed
  std::vector<TComponent*> Created;  // in creation order, for a rollback

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    if (Operation != opRemove) return;
    // Read keeps its places, so that Loaded can walk it while components go.
    auto It = std::find(Read.rbegin(), Read.rend(), AComponent);
    if (It != Read.rend()) *It = nullptr;
    // Created drops the entry altogether, unlike Read, so that Rollback cannot free the same
    // component a second time.
    Erase(Created, AComponent);
  }

 private:
  static void Erase(std::vector<TComponent*>& List, TComponent* C) {
    // A reverse iterator's base() points one place past its element, so next(It).base() is the
    // forward iterator to the element itself. In {A, B, C} with B found, It.base() is C and
    // next(It).base() is B.
    auto It = std::find(List.rbegin(), List.rend(), C);
    if (It != List.rend()) List.erase(std::next(It).base());
  }
};

TReader::TReader(TStream* Stream, std::string SourceName)
    : FStream(Stream), FSourceName(std::move(SourceName)) {
  // The position has to be taken before ReadRest moves the stream; Finish counts from it to find
  // the place behind the form.
  FStreamStart = Stream->Position();
  Init(Stream->ReadRest());
}

TReader::TReader(std::string Bytes, std::string SourceName) : FSourceName(std::move(SourceName)) {
  Init(std::move(Bytes));
}

// Members are initialized in the order the class declares them, not in the order written here.
// FDecoder has to be declared before FSourceName, or SourceName would already be moved from when
// the decoder gets it.
TReader::TReader(TBorrowed Bytes, std::string SourceName)
    : FDecoder(vcl_detail::MakeDecoderOver(Bytes.Bytes, SourceName)),
      FSourceName(std::move(SourceName)) {}

TReader::~TReader() = default;

// Uses FSourceName, so a constructor may call it only once that member is set.
void TReader::Init(std::string Bytes) {
  FDecoder = vcl_detail::MakeDecoder(std::move(Bytes), FSourceName);
}

TStreamOriginalFormat TReader::Format() const { return FDecoder->Format(); }

// An empty message leaves just the location, which callers put in front of their own text. A mark
// taken earlier lets an error point at the start of an object or a property although the decoder
// has moved on.
std::string TReader::At(std::size_t Mark) const { return FDecoder->LocatedAt(Mark, ""); }

std::string TReader::Where() const {
  return FSourceName.empty() ? FDecoder->Where() : FSourceName + ": " + FDecoder->Where();
}

void TReader::Error(const std::string& Message) const { FDecoder->Fail(Message); }

void TReader::ReadRootComponent(TComponent* Root) {
  // A null root has to be refused here, because ReadRoot takes null to mean that it should create
  // one.
  if (!Root) throw EReadError("No root to read " + FSourceName + " into");
  ReadRoot(Root, nullptr);
}

TOwned<TComponent> TReader::ReadRootComponent() {
  return TOwned<TComponent>(ReadRoot(nullptr, nullptr));
}

TOwned<TComponent> TReader::ReadRootComponentAs(TClass RootClass) {
  // A null class has to be refused here, because to ReadRoot it means that the class named in the
  // header decides.
  if (!RootClass) throw EReadError("No class to read the root into");
  return TOwned<TComponent>(ReadRoot(nullptr, RootClass));
}

// Reads a whole form, either into Root or, when Root is null, into a new object of ForcedClass or
// of the header's class. References are resolved and Loaded is called after the whole tree has
// been read. On failure an existing root gets its old values and name back, a created one is
// freed, and the exception goes on to the caller.
TComponent* TReader::ReadRoot(TComponent* Root, TClass ForcedClass) {
  FTracker = std::make_unique<TTracker>();
  FFixups.clear();
  TComponent* CreatedRoot = nullptr;
  // Renaming the root makes no undo entry, so the old name is kept here and put back in the
  // handler below.
  std::string OldRootName = Root ? Root->Name() : std::string();
  try {
    FDecoder->ReadSignature();
    std::size_t HeaderMark = FDecoder->Mark();
    vcl_detail::TObjectHeader Header = FDecoder->ReadObjectHeader();
    FDeclaredClassName = Header.ClassName;
    if (!Root) {
      TClass C = ForcedClass ? ForcedClass : GetClass(Header.ClassName);
      // With this option the class in the header wins if it is registered, can be created and
      // descends from ForcedClass. If one of these fails, ForcedClass is used without an error.
      // For example, a header class derived from ForcedClass but not registered gives a plain
      // ForcedClass object.
      if (ForcedClass && FOptions.DeclaredClassIfRegistered) {
        TClass Declared = GetClass(Header.ClassName);
        if (Declared && Declared->CanCreate() && Declared->InheritsFrom(ForcedClass)) C = Declared;
      }
      if (!C) throw EClassNotFound(At(HeaderMark) + "Class " + Header.ClassName + " not found");
      if (!C->CanCreate())
        throw EReadError(At(HeaderMark) + "class " + C->Name + " cannot be created by the reader");
      // CreatedRoot tells the handler below whether the root is this function's to free. It has no
      // owner, so until it is returned nothing else would free it.
      Root = CreatedRoot = C->Create(nullptr);
    }
    // The root is tracked first, so it is at the front of Read and its Loaded runs before that of
    // its children.
    FTracker->Track(Root, CreatedRoot != nullptr);
    // While this is true, changes to properties leave undo entries. A new root needs none, since a
    // failed read frees it.
    FReadingExisting = CreatedRoot == nullptr;
    FUndo.clear();
    FRoot = Root;
    // The root owns what is read unless ReadData finds another owner. It has no parent itself, so
    // FParent starts out null.
    FOwner = Root;
    FParent = nullptr;
    Root->SetComponentStateItem(csLoading, true);
    Root->SetComponentStateItem(csReading, true);
    // An inherited form is read over what its ancestor made: the root and
    // every component it owns before the read are the ancestor's.
    if (Header.Flags.Contains(ffInherited)) MarkAncestor(Root);
    if (!Header.Name.empty()) {
      try {
        // A header without a name leaves the root's name as it is. The name is set before the
        // contents are read, and a refused name is reported at the header's position.
        Root->SetName(Header.Name);
      } catch (const EComponentError& E) {
        throw EReadError(At(HeaderMark) + E.Message());
      }
    }
    Root->ReadState(this);
    Root->SetComponentStateItem(csReading, false);
    // Bytes given whole hold one form; a stream may carry more after it.
    if (!FStream && !FDecoder->AtEnd())
      Error(Format() == sofBinary ? "bytes after the end of the form"
                                  : "text after the end of the form");
    // References wait until here because a component may be named before it is read. The undo
    // entries are then dropped before Finish, since they hold plain pointers to objects and Loaded
    // may free components.
    ResolveFixups();
    FUndo.clear();
    Finish();
  } catch (...) {
    // Rollback passes over the created root, which is freed just below; freeing it in both places
    // would be a double free.
    Rollback(CreatedRoot);
    if (CreatedRoot) {
      CreatedRoot->Free();
    } else if (Root) {
      try {
        Root->SetName(OldRootName);
      } catch (...) {
        // The old name was valid before; nothing sensible is left to do.
      }
    }
    FTracker.reset();
    // The root may have been freed just above, so the reader must not go on pointing at it.
    FRoot = nullptr;
    throw;
  }
  FTracker.reset();
  return Root;
}

void TReader::MarkAncestor(TComponent* Root) {
  std::vector<TComponent*> Marked;
  auto Mark = [&](TComponent* C) {
    // Components marked before this read are left out of Marked, so undoing this read does not
    // take a mark away that was there earlier.
    if (C->ComponentState().Contains(csAncestor)) return;
    C->SetComponentStateItem(csAncestor, true);
    Marked.push_back(C);
  };
  // Marks the root and the components it owns directly. This has to happen before the contents are
  // read, or components added by this form would be counted as the ancestor's and later written as
  // inherited.
  Mark(Root);
  for (int I = 0; I < Root->ComponentCount(); ++I) Mark(Root->Components(I));
  if (FReadingExisting && !Marked.empty())
    AddUndo([Marked] {
      for (TComponent* C : Marked) C->SetComponentStateItem(csAncestor, false);
    });
}

void TReader::Finish() {
  // The constructor took everything up to the stream's end, so the position is set back to just
  // behind this form. With a start of 100 and 40 bytes consumed, the next reader begins at 140.
  if (FStream) FStream->SetPosition(FStreamStart + static_cast<std::int64_t>(FDecoder->Consumed()));
  // Loaded may free components (whose entries turn null at once).
  for (std::size_t I = 0; I < FTracker->Read.size(); ++I) {
    TComponent* C = FTracker->Read[I];
    if (!C) continue;
    C->SetComponentStateItem(csReading, false);
    C->Loaded();
  }
  FTracker->Release();
}

// Undoes a failed read in three steps: old values go back, created components are freed, and the
// state flags of those that remain are cleared. Keep is a created component that the caller frees
// itself, or null.
void TReader::Rollback(TComponent* Keep) {
  FFixups.clear();
  // Existing objects get their values back first, while what they may have
  // been pointed at still exists.
  while (!FUndo.empty()) {
    // Newest first matters when a property was set twice. If a width went from 10 to 20 to 30, the
    // entries hold 10 and 20; run backwards they set 20 and then 10, the value before the read.
    // The entry is taken off the list before it runs, so one that throws is not run again.
    std::function<void()> Undo = std::move(FUndo.back());
    FUndo.pop_back();
    try {
      Undo();
    } catch (...) {
      // Putting back a value that was valid before cannot sensibly fail;
      // the rest of the rollback goes on.
    }
  }
  // What this read created goes, newest first, so owners outlive what they own.
  while (!FTracker->Created.empty()) {
    TComponent* C = FTracker->Created.back();
    // Taken off before Free, so the notification that follows has no entry to look for. Freeing C
    // may free components it owns as well; Notification then removes those from Created, which is
    // why the loop looks at the list afresh.
    FTracker->Created.pop_back();
    if (C != Keep) C->Free();
  }
  // What is left in Read now is the components that existed before, and Keep; those freed above
  // have turned null.
  for (TComponent* C : FTracker->Read) {
    if (!C) continue;
    C->SetComponentStateItem(csLoading, false);
    C->SetComponentStateItem(csReading, false);
  }
  FTracker->Release();
}

// Works in two ways. Without a tracker it is a read of its own: it sets up the tracker, calls
// itself for the actual work, then resolves references and finishes, or rolls back. With a tracker
// it is part of a larger read and handles one object, leaving references, Loaded and rollback to
// the outermost call.
TComponent* TReader::ReadComponent(TComponent* Component) {
  if (!FTracker) {
    FTracker = std::make_unique<TTracker>();
    FFixups.clear();
    FUndo.clear();
    // Method names and component references are looked up through FRoot, so the owner stands in
    // when no root is set. Both may be null, which the lookups allow for.
    if (!FRoot) FRoot = FOwner;
    TComponent* Result = nullptr;
    try {
      Result = ReadComponent(Component);
      ResolveFixups();
      FUndo.clear();
      Finish();
    } catch (...) {
      Rollback(nullptr);
      FTracker.reset();
      throw;
    }
    FTracker.reset();
    return Result;
  }
  // Errors about the object name the line of its header.
  std::size_t HeaderMark = FDecoder->Mark();
  auto HeaderError = [this, HeaderMark](const std::string& Message) {
    throw EReadError(At(HeaderMark) + Message);
  };
  vcl_detail::TObjectHeader Header = FDecoder->ReadObjectHeader();
  // A component passed in is read into as it stands: the header's name is not given to it, and no
  // object of the header's class is made.
  TComponent* Result = Component;
  bool Created = false;
  // Inherited and inline objects must already exist among the owner's components and are found by
  // name. Creating them here would double what the ancestor or the owner's constructor has made.
  if (!Result && (Header.Flags.Contains(ffInherited) || Header.Flags.Contains(ffInline))) {
    Result = FOwner ? FOwner->FindComponent(Header.Name) : nullptr;
    if (!Result)
      HeaderError("inherited component '" + Header.Name + "' does not exist in " +
                  (FOwner ? FOwner->ClassName() : std::string("the form")));
  }
  if (!Result) {
    TClass C = GetClass(Header.ClassName);
    if (!C) throw EClassNotFound(At(HeaderMark) + "Class " + Header.ClassName + " not found");
    if (!C->CanCreate()) HeaderError("class " + C->Name + " cannot be created by the reader");
    if (!C->InheritsFrom(TComponent::ClassInfo()))
      HeaderError("class " + C->Name + " is not a component");
    try {
      Result = C->Create(FOwner);
    } catch (const EReadError&) {
      // A read error goes on unchanged, while other exceptions from the constructor gain the
      // header's position and the class name below.
      throw;
    } catch (const Exception& E) {
      HeaderError("cannot create " + Header.ClassName + ": " + E.Message());
    }
    Created = true;
  }
  // From here on Rollback frees a created component if something fails, so nothing that can throw
  // may come between its creation and this call.
  FTracker->Track(Result, Created);
  Result->SetComponentStateItem(csLoading, true);
  Result->SetComponentStateItem(csReading, true);
  if (Header.Flags.Contains(ffInline)) Result->SetInline(true);
  // Existing components keep their names; an inherited one was found by that very name.
  if (Created && !Header.Name.empty()) {
    try {
      Result->SetName(Header.Name);
    } catch (const EComponentError& E) {
      HeaderError(E.Message());
    }
  }
  // The parent is set before the properties are read, so setters that ask for it find it. A
  // component is not made its own parent, which could otherwise come up when the one being read
  // into is also FParent.
  if (FParent && FParent != Result && Result->HasParent()) Result->SetParentComponent(FParent);
  if (Header.Flags.Contains(ffChildPos) && FParent) {
    // Checked before the cast to int, which would silently turn a larger number into another
    // position.
    if (Header.Position < 0 || Header.Position > INT32_MAX)
      HeaderError("invalid child position " + std::to_string(Header.Position));
    FParent->SetChildOrder(Result, static_cast<int>(Header.Position));
  }
  {
    // Setting properties of a new component needs no undo, even inside an existing form, because
    // rollback frees the component as a whole. The guard puts the outer value back for the next
    // sibling, also when reading throws.
    vcl_detail::TRestore ReadingExisting(FReadingExisting, !Created);
    Result->ReadState(this);
  }
  Result->SetComponentStateItem(csReading, false);
  return Result;
}

// Reads what follows an object header: the properties up to an end marker, then the child objects
// up to a second one. WriteData writes the same layout.
void TReader::ReadData(TComponent* Instance) {
  while (!FDecoder->EndOfList()) ReadProperty(Instance);
  FDecoder->ReadListEnd();
  // Children may hang on something other than Instance, so it is asked for their parent and owner.
  // Both guards put the outer values back before the next sibling is read.
  vcl_detail::TRestore Parent(FParent, Instance->GetChildParent());
  vcl_detail::TRestore Owner(FOwner, Instance->GetChildOwner());
  // Without an owner of its own for the children, the root owns them. The guard saved the earlier
  // owner before this line, so that one still comes back at the end.
  if (!FOwner) FOwner = FRoot;
  while (!FDecoder->EndOfList()) ReadComponent(nullptr);
  FDecoder->ReadListEnd();
}

// Follows the dotted path to the object meant, then looks for a published property of the last
// name. If there is none, the object's DefineProperties gets the chance to claim the name, and a
// name nobody claims is an error.
void TReader::ReadProperty(TPersistent* Instance) {
  std::size_t PropMark = FDecoder->Mark();
  // This view is used in messages made after the value has been read, so the characters behind it
  // must stay in place until this property is done.
  std::string_view Path = FDecoder->ReadPropName();
  TPersistent* Target = Instance;
  std::string_view Rest = Path;
  auto NotFound = [&](TPersistent* Where) {
    throw EReadError(At(PropMark) + "property '" + std::string(Path) + "' does not exist in " +
                     Where->ClassName());
  };
  // Font.Name: each step but the last is a sub-object reached through its property.
  for (auto Dot = Rest.find('.'); Dot != std::string_view::npos; Dot = Rest.find('.')) {
    // For "Font.Name" Dot is 4: the step is "Font", its object becomes Target, and Rest becomes
    // "Name", which ends the loop.
    PPropInfo Step = FindNextProperty(Target->ClassType(), Rest.substr(0, Dot));
    if (!Step || Step->PropType->Kind != tkClass) NotFound(Target);
    auto* Sub = reinterpret_cast<TObject*>(static_cast<std::intptr_t>(Step->GetOrd(Target)));
    auto* SubPersistent = ObjectAs<TPersistent>(Sub);
    if (!SubPersistent)
      throw EReadError(At(PropMark) + "property '" + std::string(Path) + "': " + Step->Name +
                       " is nil");
    Target = SubPersistent;
    Rest.remove_prefix(Dot + 1);
  }
  if (PPropInfo Prop = FindNextProperty(Target->ClassType(), Rest)) {
    ReadPropValue(Target, Prop, Path, PropMark);
    return;
  }
  // FPropName and FPropFound carry the request through DefineProperties: DefineProperty compares
  // the names it is offered with the first and sets the second on a match.
  FPropName = std::string(Rest);
  FPropFound = false;
  {
    // Clears the name also when a read function throws, so that a later DefineProperty call finds
    // no stale request.
    vcl_detail::TScopeExit ClearName([this] { FPropName.clear(); });
    Target->DefineProperties(this);
  }
  if (!FPropFound) NotFound(Target);
}

// Writers store properties in the order of the class's list, leaving out
// those at their defaults, so the few entries from the last one found of the
// class on (and those at the start of the list, for the next object of the
// class) are tried before the name table.
PPropInfo TReader::FindNextProperty(TClass Class, std::string_view Name) {
  const std::vector<PPropInfo>& List = Class->Properties();
  constexpr std::size_t Ahead = 8;
  // Lengths and first letters (either case) rule out most entries cheaply.
  auto Matches = [&](std::size_t I) {
    const std::string& N = List[I]->Name;
    // Setting bit 0x20 folds ASCII case: 'W' (0x57) and 'w' (0x77) both give 0x77. Other
    // characters may fold together too, so SameText decides. Name[0] may be read because the sizes
    // are equal and N is not empty.
    return N.size() == Name.size() && !N.empty() && (N[0] | 0x20) == (Name[0] | 0x20) &&
           SameText(N, Name);
  };
  TLastFound* Last = nullptr;
  for (TLastFound& L : FLastFound)
    if (L.Class == Class) Last = &L;
  if (Last) {
    // Starts at the last entry itself rather than behind it, because Font.Name followed by
    // Font.Size asks for Font twice. With Index 12 in a list of 30 this tries 12 to 19, and the
    // next loop 0 to 7; with Index 5 it tries 5 to 12, then 0 to 4.
    for (std::size_t I = Last->Index, End = std::min(List.size(), I + Ahead); I < End; ++I)
      if (Matches(I)) return List[Last->Index = I];
    for (std::size_t I = 0, End = std::min(Last->Index, Ahead); I < End; ++I)
      if (Matches(I)) return List[Last->Index = I];
  }
  // The full lookup settles what the guesses missed. If it fails too, the remembered places stay
  // as they were.
  PPropInfo Prop = Class->FindProperty(Name);
  if (Prop) {
    if (!Last) {
      // The slots are reused in turn, so a class not seen before takes the place of the one
      // entered longest ago.
      Last = &FLastFound[FNextLastFound];
      FNextLastFound = (FNextLastFound + 1) % std::size(FLastFound);
      Last->Class = Class;
    }
    // A property missing from List would give Index the value List.size(); the first loop above
    // then has nothing to try, and the second still looks at the start of the list.
    Last->Index = static_cast<std::size_t>(std::find(List.begin(), List.end(), Prop) - List.begin());
  }
  return Prop;
}

namespace {
// Properties of class type pass their object pointer through GetOrd and SetOrd as an integer; this
// turns it back.
TObject* AsObject(std::int64_t V) {
  return reinterpret_cast<TObject*>(static_cast<std::intptr_t>(V));
}
std::function<void(TPersistent*)> CaptureProperties(TPersistent* Instance, int Depth = 0);
}  // namespace

// Reads one value for Prop and sets it. Each kind checks the type of the stored value before
// reading it, converts it, refuses a property without a setter and then assigns through Set.
// Component references are put off to ResolveFixups, and collections are read in place.
void TReader::ReadPropValue(TPersistent* Instance, PPropInfo Prop, std::string_view Path,
                            std::size_t Mark) {
  PTypeInfo Type = Prop->PropType;
  // Hides the member Error, so that messages in this function name the place where the property
  // began, not the one the decoder has reached.
  auto Error = [this, Mark](const std::string& Message) { throw EReadError(At(Mark) + Message); };
  auto ReadOnlyError = [&] { Error("property '" + std::string(Path) + "' is read-only"); };
  auto Invalid = [&](const std::string& What) {
    Error("invalid value " + What + " for property '" + std::string(Path) + "' of type " +
          Type->Name);
  };
  // Setters may refuse a value; the message then names the line and property.
  auto Set = [&](auto&& Apply) {
    try {
      // The old value has to be fetched before Apply changes it.
      if (FReadingExisting) RememberOld(Instance, Prop);
      Apply();
    } catch (const EFilerError&) {
      throw;
    } catch (const Exception& E) {
      throw EReadError(At(Mark) + "property '" + std::string(Path) + "': " + E.Message());
    }
  };
  switch (Type->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkInt64: {
      std::int64_t V = 0;
      // NextValue looks ahead without consuming, so it may be asked again below. A name instead of
      // a number works for types that have an IdentToInt table, and the range check further down
      // does not apply to it.
      if (FDecoder->NextValue() == vaIdent) {
        std::string Ident = FDecoder->ReadIdent();
        if (!Type->IdentToInt || !Type->IdentToInt(Ident, V)) Invalid("'" + Ident + "'");
      } else {
        TValueType T = FDecoder->NextValue();
        if (T != vaInt8 && T != vaInt16 && T != vaInt32 && T != vaInt64)
          Error("property '" + std::string(Path) + "' needs an integer");
        V = FDecoder->ReadInt();
        // A 32-bit pattern such as $FFFFFFFF arrives as a negative Integer;
        // an unsigned 32-bit type takes it as the pattern it spells.
        if (V < 0 && V >= INT32_MIN && Type->MinValue >= 0 && Type->MaxValue == UINT32_MAX)
          V += std::int64_t{1} << 32;
        // After the adjustment above, -1 for a type from 0 to 4294967295 has become 4294967295 and
        // passes. For a type from 0 to 255 it is still -1 and is refused.
        if (V < Type->MinValue || V > Type->MaxValue) Invalid(std::to_string(V) + " (out of range)");
      }
      if (!Prop->SetOrd) ReadOnlyError();
      Set([&] { Prop->SetOrd(Instance, V); });
      return;
    }
    case tkEnumeration: {
      std::int64_t V;
      TValueType T = FDecoder->NextValue();
      if (T == vaInt8 || T == vaInt16 || T == vaInt32 || T == vaInt64) {
        // A value without a name: kept as long as the stored type holds it.
        V = FDecoder->ReadInt();
        // The limit is that of the storage, not of the named values: 200 in a byte-sized
        // enumeration is kept although it may have no name, while 300 is refused. A Boolean takes
        // no number at all.
        std::int64_t Max = Type->OrdType == otUByte   ? 255
                           : Type->OrdType == otUWord ? 65535
                                                      : INT32_MAX;
        if (V < 0 || V > Max || Type == TypeInfoOf<bool>()) Invalid(std::to_string(V));
      } else {
        if (T != vaIdent && T != vaFalse && T != vaTrue)
          Error("property '" + std::string(Path) + "' needs an identifier");
        // True and False have value types of their own, but ReadIdent gives their names as well,
        // so they are looked up like other enumeration names.
        std::string Ident = FDecoder->ReadIdent();
        V = Type->EnumValue(Ident);
        if (V < 0) Invalid("'" + Ident + "'");
      }
      if (!Prop->SetOrd) ReadOnlyError();
      Set([&] { Prop->SetOrd(Instance, V); });
      return;
    }
    case tkSet: {
      if (FDecoder->NextValue() != vaSet) Error("property '" + std::string(Path) + "' needs a set");
      std::uint64_t Bits = 0;
      // Each member sets the bit of its ordinal: members 0 and 3 give 1 + 8 = 9. A member named
      // twice changes nothing. Ordinals above 63 are refused because the shift would be undefined
      // for 64 bits.
      for (const std::string& M : FDecoder->ReadSet()) {
        std::int64_t E = Type->CompType ? Type->CompType->EnumValue(M) : -1;
        if (E < 0 || E > 63) Invalid("'" + M + "'");
        Bits |= std::uint64_t{1} << E;
      }
      if (!Prop->SetOrd) ReadOnlyError();
      Set([&] { Prop->SetOrd(Instance, static_cast<std::int64_t>(Bits)); });
      return;
    }
    case tkFloat: {
      // Whole numbers are accepted for a floating-point property too, since the form may hold 10
      // where 10.0 is meant.
      TValueType T = FDecoder->NextValue();
      if (T != vaInt8 && T != vaInt16 && T != vaInt32 && T != vaInt64 && T != vaExtended &&
          T != vaSingle && T != vaDouble && T != vaCurrency && T != vaDate)
        Error("property '" + std::string(Path) + "' needs a number");
      TValueType Kind;
      long double V = FDecoder->ReadFloat(Kind);
      if (!Prop->SetFloat) ReadOnlyError();
      Set([&] { Prop->SetFloat(Instance, V); });
      return;
    }
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: {
      TValueType T = FDecoder->NextValue();
      if (T != vaString && T != vaLString && T != vaWString && T != vaUTF8String)
        Error("property '" + std::string(Path) + "' needs a string");
      std::string V = FDecoder->ReadString();
      if (!Prop->SetStr) ReadOnlyError();
      Set([&] { Prop->SetStr(Instance, V); });
      return;
    }
    case tkMethod: {
      TValueType T = FDecoder->NextValue();
      if (T != vaIdent && T != vaNil)
        Error("property '" + std::string(Path) + "' needs a method name");
      std::string Name = FDecoder->ReadIdent();
      if (!Prop->SetMethod) ReadOnlyError();
      TMethod M;
      if (T == vaIdent) {
        // Handlers are looked up in the class of the root, not of Instance: events of nested
        // components are bound to methods of the form. For nil, M stays empty, which clears the
        // handler.
        const TMethodInfo* Info = FRoot ? FRoot->ClassType()->FindMethod(Name) : nullptr;
        if (Info) {
          // Signatures are compared only when both sides have one; without that information the
          // method is bound as it is.
          if (Type->MethodSignature && Info->Signature && *Type->MethodSignature != *Info->Signature)
            Error("method '" + Name + "' does not match the parameters of " + std::string(Path));
          M.Code = Info->Bind(FRoot);
          M.Data = FRoot;
          M.Name = Info->Name;
        } else if (FOptions.KeepUnboundMethods) {
          // Keeps just the name, with no code to call. WriteProperty stores a handler by its name,
          // so such a form can be written again without losing its events.
          M.Name = Name;
        } else {
          Error("method '" + Name + "' for " + std::string(Path) + " does not exist in " +
                (FRoot ? FRoot->ClassName() : std::string("the form")));
        }
      }
      Set([&] { Prop->SetMethod(Instance, M); });
      return;
    }
    case tkClass: {
      TValueType T = FDecoder->NextValue();
      if (T == vaNil) {
        FDecoder->ReadIdent();
        if (!Prop->SetOrd) ReadOnlyError();
        Set([&] { Prop->SetOrd(Instance, 0); });
        return;
      }
      if (T == vaCollection) {
        // The collection belongs to Instance already and is filled in place, so the property needs
        // no setter.
        auto* Collection = ObjectAs<TCollection>(AsObject(Prop->GetOrd(Instance)));
        if (!Collection) Error("property '" + std::string(Path) + "' is not a collection");
        ReadCollection(Collection);
        return;
      }
      if (T == vaIdent) {
        // FReadingExisting goes into the fixup because it changes from component to component and
        // no longer describes Instance when the references are resolved.
        std::string Name = FDecoder->ReadIdent();
        if (!Prop->SetOrd) ReadOnlyError();
        // Resolved once the whole form is read: the component may come later.
        FFixups.push_back(
            std::make_unique<TFixup>(TFixup{Instance, Prop, Name, Mark, FReadingExisting}));
        return;
      }
      Error("property '" + std::string(Path) + "' needs a component name");
      return;
    }
    default: Error("property '" + std::string(Path) + "' has a type that cannot be read"); return;
  }
}

// Replaces the contents rather than merging: the items already there are cleared, and a new one is
// added for each item in the form.
void TReader::ReadCollection(TCollection* Collection) {
  if (FReadingExisting) {
    // The items come back through the collection's own Add, with the values
    // of their published properties.
    std::vector<std::function<void(TPersistent*)>> Items;
    for (int I = 0; I < Collection->Count(); ++I)
      Items.push_back(CaptureProperties(Collection->Items(I)));
    // Must be added before the first item is read. Rollback runs newest first, so entries about
    // the new items run while those still exist, and this one then clears them and builds the old
    // ones again.
    AddUndo([Collection, Items = std::move(Items)] {
      Collection->BeginUpdate();
      Collection->Clear();
      for (const auto& Restore : Items) Restore(Collection->Add());
      Collection->EndUpdate();
    });
  }
  FDecoder->ReadCollectionBegin();
  vcl_detail::TUpdateGuard Update(Collection);
  Collection->Clear();
  while (!FDecoder->EndOfList()) {
    FDecoder->ReadItemBegin();  // a stored order is only a hint; items keep the file's order
    TCollectionItem* Item = Collection->Add();
    while (!FDecoder->EndOfList()) ReadProperty(Item);
    FDecoder->ReadListEnd();
  }
  FDecoder->ReadListEnd();
}

// Looks for the first part of the path in the root itself, among the root's components and then
// among the names of the other lookup roots. The remaining parts each go one level down.
// "Frame1.Series1" finds Frame1 in the root and Series1 in Frame1. The result is null if a part is
// not found.
TComponent* TReader::FindComponentPath(const std::string& Path) const {
  std::string_view Rest = Path;
  auto Dot = Rest.find('.');
  // Without a dot, Dot is npos and substr gives the whole name.
  std::string_view First = Rest.substr(0, Dot);
  TComponent* C = nullptr;
  if (FRoot && !FRoot->Name().empty() && SameText(FRoot->Name(), First))
    C = FRoot;
  else if (FRoot)
    C = FRoot->FindComponent(First);
  if (!C)
    for (TComponent* Other : FOptions.LookupRoots)
      if (Other && SameText(Other->Name(), First)) C = Other;
  // A bare name that the root does not have is one of the other roots'
  // components (a chart read apart from the form that holds its data).
  if (!C && Dot == std::string_view::npos)
    for (TComponent* Other : FOptions.LookupRoots)
      if (Other && !C) C = Other->FindComponent(First);
  while (C && Dot != std::string_view::npos) {
    Rest.remove_prefix(Dot + 1);
    Dot = Rest.find('.');
    C = C->FindComponent(Rest.substr(0, Dot));
  }
  return C;
}

void TReader::ResolveFixups() {
  for (const auto& F : FFixups) {
    TComponent* C = FindComponentPath(F->Name);
    if (!C)
      throw EReadError(At(F->Mark) + "component '" + F->Name + "' for property '" + F->Prop->Name +
                       "' does not exist");
    try {
      // New instances need no entry, because a rollback frees them.
      if (F->Existing) RememberOld(F->Instance, F->Prop);
      F->Prop->SetOrd(F->Instance, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(C)));
    } catch (const Exception& E) {
      throw EReadError(At(F->Mark) + "property '" + F->Prop->Name + "': " + E.Message());
    }
  }
  FFixups.clear();
}

namespace {
// The values of Instance's settable published properties, and of the
// sub-objects it holds, as a function that gives them to another instance.
std::function<void(TPersistent*)> CaptureProperties(TPersistent* Instance, int Depth) {
  std::vector<std::function<void(TPersistent*)>> Steps;
  for (PPropInfo Prop : Instance->ClassType()->Properties()) {
    if (Prop->PropType->Kind == tkClass) {
      auto* Sub = ObjectAs<TPersistent>(AsObject(Prop->GetOrd(Instance)));
      if (Sub && !ObjectAs<TComponent>(Sub) && !Prop->SetOrd && Depth < 8) {
        // The target has a sub-object of its own, so restoring fetches that one afresh and fills
        // it, instead of pointing at the captured one, which is gone together with its item by
        // then. Depth bounds the recursion for objects that lead back to themselves.
        auto Restore = CaptureProperties(Sub, Depth + 1);
        Steps.push_back([Prop, Restore](TPersistent* Target) {
          if (auto* S = ObjectAs<TPersistent>(AsObject(Prop->GetOrd(Target)))) Restore(S);
        });
        continue;
      }
    }
    // The accessors decide how a value is kept. A property that lacks either a getter or a setter
    // is left out, as it could not be carried over.
    if (Prop->GetOrd && Prop->SetOrd) {
      std::int64_t V = Prop->GetOrd(Instance);
      Steps.push_back([Prop, V](TPersistent* T) { Prop->SetOrd(T, V); });
    } else if (Prop->GetFloat && Prop->SetFloat) {
      long double V = Prop->GetFloat(Instance);
      Steps.push_back([Prop, V](TPersistent* T) { Prop->SetFloat(T, V); });
    } else if (Prop->GetStr && Prop->SetStr) {
      std::string V = Prop->GetStr(Instance);
      Steps.push_back([Prop, V](TPersistent* T) { Prop->SetStr(T, V); });
    } else if (Prop->GetMethod && Prop->SetMethod) {
      TMethod V = Prop->GetMethod(Instance);
      Steps.push_back([Prop, V](TPersistent* T) { Prop->SetMethod(T, V); });
    }
  }
  return [Steps = std::move(Steps)](TPersistent* Target) {
    for (const auto& Step : Steps) Step(Target);
  };
}
}  // namespace

void TReader::AddUndo(std::function<void()> Undo) {
  // An empty function is not queued, since calling it in Rollback would throw.
  if (Undo) FUndo.push_back(std::move(Undo));
}

// Queues an entry that sets Prop back to its present value, so it must be called before the
// setter. The entry holds Instance as a plain pointer: the object has to live until the entry is
// run or dropped. A property without a getter leaves no entry.
void TReader::RememberOld(TPersistent* Instance, PPropInfo Prop) {
  if (Prop->GetOrd && Prop->SetOrd) {
    std::int64_t Old = Prop->GetOrd(Instance);
    FUndo.push_back([Instance, Prop, Old] { Prop->SetOrd(Instance, Old); });
  } else if (Prop->GetFloat && Prop->SetFloat) {
    long double Old = Prop->GetFloat(Instance);
    FUndo.push_back([Instance, Prop, Old] { Prop->SetFloat(Instance, Old); });
  } else if (Prop->GetStr && Prop->SetStr) {
    std::string Old = Prop->GetStr(Instance);
    FUndo.push_back([Instance, Prop, Old] { Prop->SetStr(Instance, Old); });
  } else if (Prop->GetMethod && Prop->SetMethod) {
    TMethod Old = Prop->GetMethod(Instance);
    FUndo.push_back([Instance, Prop, Old] { Prop->SetMethod(Instance, Old); });
  }
}

TValueType TReader::NextValue() { return FDecoder->NextValue(); }
void TReader::SkipValue() { FDecoder->SkipValue(); }
bool TReader::EndOfList() { return FDecoder->EndOfList(); }
void TReader::ReadListBegin() { FDecoder->ReadListBegin(); }
void TReader::ReadListEnd() { FDecoder->ReadListEnd(); }

std::int32_t TReader::ReadInteger() {
  std::int64_t V = FDecoder->ReadInt();
  // The decoder delivers 64 bits. 2147483648 is reported as an error here instead of wrapping to
  // -2147483648 in the cast.
  if (V < INT32_MIN || V > INT32_MAX) Error("integer " + std::to_string(V) + " out of range");
  return static_cast<std::int32_t>(V);
}

std::int64_t TReader::ReadInt64() { return FDecoder->ReadInt(); }

long double TReader::ReadFloat() {
  TValueType Kind;
  return FDecoder->ReadFloat(Kind);
}
float TReader::ReadSingle() { return static_cast<float>(ReadFloat()); }
double TReader::ReadDouble() { return static_cast<double>(ReadFloat()); }
std::string TReader::ReadString() { return FDecoder->ReadString(); }

bool TReader::ReadBoolean() {
  TValueType T = FDecoder->NextValue();
  if (T != vaTrue && T != vaFalse) Error("a Boolean expected");
  // NextValue has only looked at the value; this consumes it.
  FDecoder->ReadIdent();
  return T == vaTrue;
}

std::string TReader::ReadIdent() { return FDecoder->ReadIdent(); }
std::string TReader::ReadBinary() { return FDecoder->ReadBinary(); }

void TReader::DefineProperty(const std::string& Name, std::function<void(TReader*)> ReadData,
                             std::function<void(TWriter*)>, bool) {
  // DefineProperties offers its names one after another, and the one that matches the pending
  // name, in either case of letters, is taken. Later offers are ignored once one was found, and a
  // call with no name pending does nothing.
  if (FPropFound || FPropName.empty() || !SameText(Name, FPropName)) return;
  FPropFound = true;
  // A property that is known but has no read function still has its value skipped, so that the
  // decoder stands at the next property.
  if (ReadData)
    ReadData(this);
  else
    FDecoder->SkipValue();
}

void TReader::DefineBinaryProperty(const std::string& Name, std::function<void(TStream*)> ReadData,
                                   std::function<void(TStream*)>, bool) {
  if (FPropFound || FPropName.empty() || !SameText(Name, FPropName)) return;
  FPropFound = true;
  // The bytes are taken from the form even without a read function, which keeps the decoder in
  // step. ReadData works on its own stream, so bytes it leaves unread do not disturb what follows.
  TMemoryStream Bytes(FDecoder->ReadBinary());
  if (ReadData) ReadData(&Bytes);
}

// ---------------------------------------------------------------------------
// TWriter

TWriter::TWriter(TStream* Stream, TStreamOriginalFormat Format)
    : FEncoder(vcl_detail::MakeEncoder(Format)), FStream(Stream) {}

// Output gathers in the encoder until it is flushed, so the stream must outlive the writer.
TWriter::~TWriter() {
  try {
    FlushBuffer();
  } catch (...) {
    // A destructor cannot report; callers that care flush first.
  }
}

TComponent* TWriter::FreshInstance(TClass Class) {
  // One untouched instance per class is kept and shared by the components of that class; WriteData
  // compares with it to leave out unchanged values. A null result is remembered too, so a class
  // that failed once is not tried again. FFresh owns the instances, and callers must not free
  // them.
  for (const auto& Fresh : FFresh)
    if (Fresh.first == Class) return Fresh.second.get();
  TOwned<TComponent> Made;
  if (Class->CanCreate()) {
    try {
      Made.reset(Class->Create(nullptr));
    } catch (const Exception&) {
      // A class that cannot be made on its own is written in full.
    }
  }
  return FFresh.emplace_back(Class, std::move(Made)).second.get();
}

void TWriter::FlushBuffer() {
  std::string& Out = FEncoder->Output();
  if (Out.empty()) return;
  FStream->WriteString(Out);
  Out.clear();
}

void TWriter::WriteRootComponent(TComponent* Root) {
  // Has to be set first: references, the root's class name and the inline flag depend on which
  // component is the root.
  FRoot = Root;
  FEncoder->WriteSignature();
  WriteComponent(Root);
  FlushBuffer();
}

void TWriter::WriteComponent(TComponent* Component) {
  // A component written on its own, without WriteRootComponent, acts as the root.
  if (!FRoot) FRoot = Component;
  vcl_detail::TObjectHeader Header;
  if (Component->ComponentState().Contains(csInline) && Component != FRoot)
    Header.Flags.Include(ffInline);
  // What an ancestor made is written as inherited, so that reading the form
  // into its class again reads into those components instead of doubling them.
  if (Component->ComponentState().Contains(csAncestor)) Header.Flags.Include(ffInherited);
  Header.ClassName =
      (Component == FRoot && !FRootClassName.empty()) ? FRootClassName : Component->ClassName();
  Header.Name = Component->Name();
  // The earlier state is remembered rather than simply cleared afterwards, so a component that was
  // already being written stays marked. The guard also acts when writing throws.
  bool WasWriting = Component->ComponentState().Contains(csWriting);
  Component->SetComponentStateItem(csWriting, true);
  vcl_detail::TScopeExit Restore([&] { Component->SetComponentStateItem(csWriting, WasWriting); });
  FEncoder->WriteObjectHeader(Header);
  Component->WriteState(this);
}

namespace {

// Whether Prop has the same value in A and B (objects of one class).
bool SamePropValue(const TPersistent* A, const TPersistent* B, PPropInfo Prop) {
  switch (Prop->PropType->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkInt64:
    case tkEnumeration:
    case tkSet: return Prop->GetOrd(A) == Prop->GetOrd(B);
    // The comparison is exact. A NaN differs from itself and so counts as changed, which means it
    // gets written.
    case tkFloat: return Prop->GetFloat(A) == Prop->GetFloat(B);
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: return Prop->GetStr(A) == Prop->GetStr(B);
    // Kinds not listed, such as methods, count as different and are therefore written.
    default: return false;
  }
}

}  // namespace

void TWriter::WriteData(TComponent* Instance) {
  {
    // The comparison object holds just for the properties of Instance. The scope ends before the
    // children are written, and each of them brings its own.
    const vcl_detail::TRestore<TPersistent*> Scope(FAncestor, FreshInstance(Instance->ClassType()));
    WriteProperties(Instance);
  }
  FEncoder->WriteListEnd();
  // FDepth also counts the sub-objects in WriteProperty, so both kinds of nesting draw on the same
  // limit.
  if (++FDepth > vcl_detail::MaxNesting) throw EWriteError("Components nested too deeply to write");
  Instance->GetChildren([this](TComponent* Child) { WriteComponent(Child); }, FRoot);
  --FDepth;
  FEncoder->WriteListEnd();
}

// Serves components, collection items and sub-objects alike. It writes no end marker; the caller
// does that where the object has a list of its own, while a sub-object's properties go into the
// list of the object around it.
void TWriter::WriteProperties(TPersistent* Instance) {
  for (PPropInfo Prop : Instance->ClassType()->Properties())
    if (Prop->Stored(Instance)) WriteProperty(Instance, Prop);
  Instance->DefineProperties(this);
}

// Gives a name that FindComponentPath can resolve from the root. A component of the root or
// without an owner goes by its bare name; Series1 owned by Frame1 becomes "Frame1.Series1". If the
// component has no name the result is empty, and the caller leaves the property out.
std::string TWriter::ComponentReference(TComponent* Component) const {
  if (Component == FRoot) return Component->Name();
  if (Component->Owner() == FRoot || !Component->Owner()) return Component->Name();
  if (Component->Owner()->Name().empty() || Component->Name().empty()) return Component->Name();
  return Component->Owner()->Name() + "." + Component->Name();
}

// Objects come first: a component is written as a reference, a collection with its items, another
// persistent object through a longer property path. Plain values follow, and are written only if
// they can be set and differ from the default and from the fresh instance.
void TWriter::WriteProperty(TPersistent* Instance, PPropInfo Prop) {
  PTypeInfo Type = Prop->PropType;
  if (Type->Kind == tkClass) {
    TObject* Value = AsObject(Prop->GetOrd(Instance));
    if (!Value) return;
    auto* Component = ObjectAs<TComponent>(Value);
    if (Component && !Component->ComponentStyle().Contains(csSubComponent)) {
      // A reference: written by name, and only where it can be read back.
      if (!Prop->SetOrd) return;
      std::string Name = ComponentReference(Component);
      if (Name.empty()) return;
      WritePropName(FPropPath + Prop->Name);
      FEncoder->WriteIdent(Name);
      return;
    }
    // Has to be tested before the general TPersistent case, which a collection would match as
    // well. An empty collection is left out.
    if (auto* Collection = ObjectAs<TCollection>(Value)) {
      if (Collection->Count() == 0) return;
      WritePropName(FPropPath + Prop->Name);
      FEncoder->WriteCollectionBegin();
      // Names inside an item are relative to that item, so a property reads "Color" there and not
      // "Axis.Items.Color". The clear is needed because a moved-from string has no guaranteed
      // contents.
      std::string SavedPath = std::move(FPropPath);
      FPropPath.clear();
      // Items are written whole: a fresh collection has none to compare with.
      const vcl_detail::TRestore<TPersistent*> NoAncestor(FAncestor, nullptr);
      for (int I = 0; I < Collection->Count(); ++I) {
        FEncoder->WriteItemBegin(std::nullopt);
        WriteProperties(Collection->Items(I));
        FEncoder->WriteListEnd();
      }
      FPropPath = std::move(SavedPath);
      FEncoder->WriteListEnd();
      return;
    }
    if (auto* Sub = ObjectAs<TPersistent>(Value)) {
      if (++FDepth > vcl_detail::MaxNesting)
        throw EWriteError("Sub-objects nested too deeply to write at " + FPropPath + Prop->Name);
      std::string SavedPath = FPropPath;
      // The properties of a sub-object are written under a prefix: with Font this gives "Font."
      // and then "Font.Name", which ReadProperty follows back step by step. Deeper objects
      // lengthen the prefix further.
      FPropPath += Prop->Name + ".";
      // A sub-object with a stored test of its own (a font that follows its
      // parent's until it is set) starts, when read, as the nearest parent's
      // published object of that name: compared with that one, or written
      // whole when no parent has one.
      TPersistent* SubAncestor = nullptr;
      if (Prop->IsStored) {
        auto* Owning = ObjectAs<TComponent>(Instance);
        for (TComponent* Parent = Owning ? Owning->GetParentComponent() : nullptr;
             Parent && !SubAncestor; Parent = Parent->GetParentComponent())
          if (PPropInfo Same = Parent->ClassType()->FindProperty(Prop->Name);
              Same && Same->PropType->Kind == tkClass)
            SubAncestor = ObjectAs<TPersistent>(AsObject(Same->GetOrd(Parent)));
      } else if (FAncestor && FAncestor->ClassType() == Instance->ClassType()) {
        // Without a stored test, the counterpart is the same sub-object of the fresh instance,
        // which is what the reader will find there before it sets anything.
        SubAncestor = ObjectAs<TPersistent>(AsObject(Prop->GetOrd(FAncestor)));
      }
      // The accessors of Sub's properties fit objects of its class, so a counterpart of another
      // class cannot be compared and the sub-object is written without one.
      if (SubAncestor && SubAncestor->ClassType() != Sub->ClassType()) SubAncestor = nullptr;
      const vcl_detail::TRestore<TPersistent*> Scope(FAncestor, SubAncestor);
      WriteProperties(Sub);
      FPropPath = std::move(SavedPath);
      --FDepth;
    }
    return;
  }
  if (!Prop->HasWriter() || IsDefaultPropValue(Instance, Prop)) return;
  // A value equal to that of a fresh instance can be left out, because a newly created component
  // starts with it. The class test is needed because FAncestor may be null or belong to another
  // kind of object.
  if (FAncestor && FAncestor->ClassType() == Instance->ClassType() &&
      SamePropValue(Instance, FAncestor, Prop))
    return;
  std::string Name = FPropPath + Prop->Name;
  switch (Type->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkInt64: {
      std::int64_t V = Prop->GetOrd(Instance);
      std::string Ident;
      WritePropName(Name);
      if (Type->IntToIdent && Type->IntToIdent(V, Ident))
        FEncoder->WriteIdent(Ident);
      else
        FEncoder->WriteInt(V);
      return;
    }
    case tkEnumeration: {
      std::int64_t V = Prop->GetOrd(Instance);
      std::string Ident = Type->EnumName(V);
      WritePropName(Name);
      // A value without a name is written as a number, which ReadPropValue accepts for
      // enumerations other than Boolean.
      if (Ident.empty())
        FEncoder->WriteInt(V);
      else
        FEncoder->WriteIdent(Ident);
      return;
    }
    case tkSet: {
      auto Bits = static_cast<std::uint64_t>(Prop->GetOrd(Instance));
      std::vector<std::string> Members;
      // Bits 1001 (9) give the names of elements 0 and 3. An element without a name raises an
      // error rather than being lost, and this happens before the property name is written, so no
      // half-written property is left behind.
      for (unsigned I = 0; I < 64; ++I) {
        if (!(Bits & (std::uint64_t{1} << I))) continue;
        std::string M = Type->CompType ? Type->CompType->EnumName(I) : std::string();
        if (M.empty())
          throw EWriteError("Property '" + Name + "' holds element " + std::to_string(I) +
                            ", which " + Type->Name + " does not name");
        Members.push_back(std::move(M));
      }
      WritePropName(Name);
      FEncoder->WriteSet(Members);
      return;
    }
    case tkFloat: {
      long double V = Prop->GetFloat(Instance);
      TValueType Kind = Type->FloatType == ftSingle   ? vaSingle
                        : Type->FloatType == ftDouble ? vaDouble
                        : Type->FloatType == ftCurr   ? vaCurrency
                                                      : vaExtended;
      WritePropName(Name);
      FEncoder->WriteFloat(V, Kind);
      return;
    }
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      WritePropName(Name);
      FEncoder->WriteString(Prop->GetStr(Instance));
      return;
    case tkMethod: {
      TMethod M = Prop->GetMethod(Instance);
      if (M.Name.empty()) return;  // a handler without a name cannot be stored
      WritePropName(Name);
      FEncoder->WriteIdent(M.Name);
      return;
    }
    default: return;
  }
}

void TWriter::WritePropName(const std::string& Name) { FEncoder->WritePropName(Name); }
void TWriter::WriteListBegin() { FEncoder->WriteListBegin(); }
void TWriter::WriteListEnd() { FEncoder->WriteListEnd(); }
// Takes 64 bits, but ReadInteger refuses values outside 32; larger ones have to be read back with
// ReadInt64.
void TWriter::WriteInteger(std::int64_t Value) { FEncoder->WriteInt(Value); }
void TWriter::WriteFloat(long double Value) { FEncoder->WriteFloat(Value, vaExtended); }
void TWriter::WriteSingle(float Value) { FEncoder->WriteFloat(Value, vaSingle); }
void TWriter::WriteDouble(double Value) { FEncoder->WriteFloat(Value, vaDouble); }
void TWriter::WriteCurrency(long double Value) { FEncoder->WriteFloat(Value, vaCurrency); }
void TWriter::WriteString(const std::string& Value) { FEncoder->WriteString(Value); }
void TWriter::WriteBoolean(bool Value) { FEncoder->WriteIdent(Value ? "True" : "False"); }
void TWriter::WriteIdent(const std::string& Ident) { FEncoder->WriteIdent(Ident); }
void TWriter::WriteBinary(std::string_view Bytes) { FEncoder->WriteBinary(Bytes); }

void TWriter::DefineProperty(const std::string& Name, std::function<void(TReader*)>,
                             std::function<void(TWriter*)> WriteData, bool HasData) {
  // Without data not even the name is written. With data, WriteData must write one complete value,
  // as the reader expects the next property name right behind it. For a TStrings held by a
  // property Lines the name comes out as "Lines.Strings".
  if (!HasData || !WriteData) return;
  WritePropName(FPropPath + Name);
  WriteData(this);
}

void TWriter::DefineBinaryProperty(const std::string& Name, std::function<void(TStream*)>,
                                   std::function<void(TStream*)> WriteData, bool HasData) {
  if (!HasData || !WriteData) return;
  TMemoryStream Bytes;
  // The data is collected before the name is written, so a WriteData that throws leaves no name
  // without a value.
  WriteData(&Bytes);
  WritePropName(FPropPath + Name);
  FEncoder->WriteBinary(Bytes.Bytes());
}

// ---------------------------------------------------------------------------
// Entry points

TOwned<TComponent> ReadComponentBytes(const std::string& Bytes, const std::string& SourceName,
                                      const TReadOptions& Options) {
  TReader Reader(TReader::TBorrowed{Bytes}, SourceName);
  Reader.SetOptions(Options);
  return Reader.ReadRootComponent();
}

void ReadComponentBytes(const std::string& Bytes, TComponent* Root, const std::string& SourceName,
                        const TReadOptions& Options) {
  TReader Reader(TReader::TBorrowed{Bytes}, SourceName);
  Reader.SetOptions(Options);
  Reader.ReadRootComponent(Root);
}

std::uint64_t FormFileSizeLimit() {
  // The shift is done in 64 bits: 64 << 20 is 67108864 bytes, or 64 MiB.
  return SizeLimitFromEnvironment("REPCHART_MAX_FORM_SIZE", std::uint64_t{64} << 20);
}

std::string LoadFormFile(const std::filesystem::path& FileName) {
  return LoadRegularFile(FileName,
                         {"form file", "form", FormFileSizeLimit(), "REPCHART_MAX_FORM_SIZE"});
}

TOwned<TComponent> ReadComponentFile(const std::filesystem::path& FileName,
                                     const TReadOptions& Options) {
  // The loaded string is a temporary that lives until this full expression ends, so it outlasts
  // the reader that borrows it inside ReadComponentBytes.
  return ReadComponentBytes(LoadFormFile(FileName), FileName.string(), Options);
}

void ReadComponentFile(const std::filesystem::path& FileName, TComponent* Root,
                       const TReadOptions& Options) {
  ReadComponentBytes(LoadFormFile(FileName), Root, FileName.string(), Options);
}

TOwned<TComponent> ReadComponentFileAs(const std::filesystem::path& FileName, TClass RootClass,
                                       std::string* DeclaredClassName, const TReadOptions& Options) {
  // Here the reader takes the string over instead of borrowing it: the temporary would be gone
  // after this statement, while the reader is used in the following ones.
  TReader Reader(LoadFormFile(FileName), FileName.string());
  Reader.SetOptions(Options);
  TOwned<TComponent> Root = Reader.ReadRootComponentAs(RootClass);
  // Reached only after a successful read; if the read throws, the caller's string is unchanged.
  // The name is the one in the header, which may differ from the class actually created.
  if (DeclaredClassName) *DeclaredClassName = Reader.DeclaredClassName();
  return Root;
}

std::string WriteComponentBytes(TComponent* Root, TStreamOriginalFormat Format,
                                const std::string& RootClassName) {
  TMemoryStream Stream;
  {
    // A format other than sofBinary is written as text.
    TWriter Writer(&Stream, Format == sofBinary ? sofBinary : sofText);
    Writer.SetRootClassName(RootClassName);
    Writer.WriteRootComponent(Root);
  }
  return Stream.Bytes();
}

void WriteComponentFile(const std::filesystem::path& FileName, TComponent* Root,
                        TStreamOriginalFormat Format, const std::string& RootClassName) {
  // The bytes are complete before the file is touched, so an error while writing the components
  // leaves an existing file as it was.
  SaveBytesToFile(FileName, WriteComponentBytes(Root, Format, RootClassName));
}
