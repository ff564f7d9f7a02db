// How the report's messages name a component, and the field lookup that the
// data-aware printables share, so that their errors read alike.
#pragma once

#include <string>

#include "vcl/Classes.h"
#include "vcldb/DB.h"

// A component by its Name, else by its class; "(none)" for no component.
inline std::string NameOf(const TComponent* C) {
  if (!C) return "(none)";
  return C->Name().empty() ? C->ClassName() : C->Name();
}

// The field DataField of DataSet that Printable prints; an error naming
// Printable, the field and the data set where there is none.
inline TField* PrintedField(const TComponent* Printable, TDataSet* DataSet,
                            const std::string& DataField) {
  if (!DataSet) throw EInvalidOperation(NameOf(Printable) + " has no DataSet");
  if (DataField.empty()) throw EInvalidOperation(NameOf(Printable) + " has no DataField");
  TField* Field = DataSet->FindField(DataField);
  if (!Field)
    throw EDatabaseError(NameOf(Printable) + ": DataField '" + DataField + "' is not a field of " +
                         NameOf(DataSet));
  return Field;
}
