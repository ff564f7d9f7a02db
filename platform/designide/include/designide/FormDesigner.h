// A ready designer for one root component (a form or a report): selection,
// modification count, component names, and event handlers bound to the
// root's published methods. Hosts may use it as it is or derive from it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "designide/DesignIntf.h"
#include "designide/designide_export.h"

class DESIGNIDE_EXPORT TFormDesigner : public IDesigner {
 public:
  // Root belongs to the caller and outlives the designer.
  explicit TFormDesigner(TComponent* ARoot);

  void Modified() override;
  TComponent* GetRoot() const override { return FRoot; }

  std::vector<TPersistent*> GetSelections() const override { return FSelection; }
  void SetSelections(const std::vector<TPersistent*>& Selection) override;
  void SelectComponent(TPersistent* Instance) override;

  TComponent* GetComponent(std::string_view Name) const override;
  std::string GetComponentName(const TComponent* Component) const override;
  void GetComponentNames(TClass ComponentClass,
                         const std::function<void(const std::string&)>& Proc) const override;
  std::string UniqueName(const std::string& BaseName) const override;

  bool MethodExists(const std::string& Name) const override;
  TMethod CreateMethod(const std::string& Name, PTypeInfo EventType) override;
  std::string GetMethodName(const TMethod& Method) const override { return Method.Name; }
  void GetMethods(PTypeInfo EventType,
                  const std::function<void(const std::string&)>& Proc) const override;

  // Asks OnOpenFile; nothing (a cancelled dialog) without one.
  std::optional<std::filesystem::path> OpenFileDialog(const std::string& Title) override {
    return OnOpenFile ? OnOpenFile(Title) : std::nullopt;
  }
  std::function<std::optional<std::filesystem::path>(const std::string& Title)> OnOpenFile;

  // How many times Modified was called since the last ClearModified.
  int ModifiedCount() const { return FModifiedCount; }
  bool IsModified() const { return FModifiedCount > 0; }
  void ClearModified() { FModifiedCount = 0; }
  // Runs after every Modified (a host repaints or marks its title).
  std::function<void()> OnModified;

 private:
  TComponent* FRoot;
  std::vector<TPersistent*> FSelection;
  int FModifiedCount = 0;
};
