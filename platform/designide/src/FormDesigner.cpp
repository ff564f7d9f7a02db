/*
 * Keeps the selection and change count of one form, and answers questions about component and
 * method names by asking the root component and its class. The root pointer is checked once, in
 * the constructor, and must stay valid afterwards because the lookups dereference it directly.
 * Changing the selection neither raises the count nor fires OnModified.
 */
#include "designide/FormDesigner.h"

#include <set>

TFormDesigner::TFormDesigner(TComponent* ARoot) : FRoot(ARoot) {
  if (!FRoot) throw EInvalidOperation("A form designer needs a form to design");
}

void TFormDesigner::Modified() {
  ++FModifiedCount;
  if (OnModified) OnModified();
}

void TFormDesigner::SetSelections(const std::vector<TPersistent*>& Selection) {
  FSelection = Selection;
}

// Null leaves the selection empty instead of storing a null entry.
void TFormDesigner::SelectComponent(TPersistent* Instance) {
  FSelection.clear();
  if (Instance) FSelection.push_back(Instance);
}

// The root answers to its own name too, ignoring case, so UniqueName also avoids that name.
TComponent* TFormDesigner::GetComponent(std::string_view Name) const {
  if (Name.empty()) return nullptr;
  if (SameText(Name, FRoot->Name())) return FRoot;
  return FRoot->FindComponent(Name);
}

std::string TFormDesigner::GetComponentName(const TComponent* Component) const {
  if (!Component) return {};
  if (Component == FRoot || Component->Owner() == FRoot || !Component->Owner())
    return Component->Name();
  // A component of another form or data module: Owner.Name, as form files write it.
  return Component->Owner()->Name() + "." + Component->Name();
}

void TFormDesigner::GetComponentNames(TClass ComponentClass,
                                      const std::function<void(const std::string&)>& Proc) const {
  for (int I = 0; I < FRoot->ComponentCount(); ++I) {
    TComponent* C = FRoot->Components(I);
    if (!C->Name().empty() && (!ComponentClass || C->InheritsFrom(ComponentClass))) Proc(C->Name());
  }
}

// Counts up from 1 until GetComponent finds nothing: with Button1 and Button2 taken, "Button"
// gives Button3. An empty base starts at Component1.
std::string TFormDesigner::UniqueName(const std::string& BaseName) const {
  const std::string Base = BaseName.empty() ? std::string("Component") : BaseName;
  for (int N = 1;; ++N) {
    const std::string Candidate = Base + std::to_string(N);
    if (!GetComponent(Candidate)) return Candidate;
  }
}

bool TFormDesigner::MethodExists(const std::string& Name) const {
  return FRoot->ClassType()->FindMethod(Name) != nullptr;
}

// Binds a method the class already publishes; an unknown name raises an error.
TMethod TFormDesigner::CreateMethod(const std::string& Name, PTypeInfo EventType) {
  const TMethodInfo* Info = FRoot->ClassType()->FindMethod(Name);
  if (!Info)
    throw EPropertyError(FRoot->ClassName() + " has no published method '" + Name +
                         "' to handle the event");
  // Signatures are compared only when both are known; otherwise the method is accepted.
  if (EventType && EventType->MethodSignature && Info->Signature &&
      *EventType->MethodSignature != *Info->Signature)
    throw EPropertyError("Method '" + Info->Name + "' of " + FRoot->ClassName() +
                         " does not match the parameters of " + EventType->Name);
  TMethod M;
  M.Code = Info->Bind(FRoot);
  M.Data = FRoot;
  // Takes the declared spelling, which may differ from the caller's.
  M.Name = Info->Name;
  return M;
}

void TFormDesigner::GetMethods(PTypeInfo EventType,
                               const std::function<void(const std::string&)>& Proc) const {
  std::set<std::string> Seen;
  // Walks from the class up to its ancestors, so a name declared at several levels is reported
  // once, in the spelling nearest the form's class.
  for (TClass C = FRoot->ClassType(); C; C = C->Parent()) {
    for (const TMethodInfo& Info : C->OwnMethods()) {
      if (EventType && EventType->MethodSignature && Info.Signature &&
          *EventType->MethodSignature != *Info.Signature)
        continue;
      if (Seen.insert(UpperCase(Info.Name)).second) Proc(Info.Name);
    }
  }
}
