// A component's reference to another component that may be freed before it
// (a report's DataSet on a data module): the referenced component tells the
// holder when it goes, by a free notification, and the holder's
// Notification clears the reference.
#pragma once

#include <algorithm>
#include <initializer_list>

#include "vcl/Classes.h"

// Points Field, a reference that Holder keeps, at Value: the old component
// no longer tells Holder when it goes (unless Holder refers to it in one of
// its Others too), and Value does. False, and nothing done, when Field
// already is Value.
template <class T>
bool SetWatchedComponent(TComponent* Holder, T*& Field, T* Value,
                         std::initializer_list<const TComponent*> Others = {}) {
  if (Field == Value) return false;
  const TComponent* Old = Field;
  if (Old && std::find(Others.begin(), Others.end(), Old) == Others.end())
    Field->RemoveFreeNotification(Holder);
  Field = Value;
  if (Value) Value->FreeNotification(Holder);
  return true;
}
