// Guards that undo at the end of a scope what its start did, however the
// scope ends: the platform's "try ... finally".
//
// For the project's own libraries only: every library built with
// repchart_library may include it; it is not installed and no public header
// includes it.
//
// A cleanup runs in the guard's destructor. When the scope ends normally, an
// exception from the cleanup reaches the caller, as from code after the
// block. While another exception unwinds the scope, a second one from the
// cleanup cannot leave a destructor: it is dropped, and the first failure is
// the one the caller sees.
#pragma once

#include <exception>
#include <utility>

namespace vcl_detail {

// Runs a guard's cleanup from its destructor: Unwinding is
// std::uncaught_exceptions() when the guard was made.
template <class F>
void RunCleanup(F&& Cleanup, int Unwinding) {
  if (std::uncaught_exceptions() == Unwinding) {
    Cleanup();
    return;
  }
  try {
    Cleanup();
  } catch (...) {
    // The exception already on its way is the one that counts.
  }
}

// Runs Cleanup at the end of the scope.
template <class F>
class TScopeExit {
 public:
  explicit TScopeExit(F Cleanup) : FCleanup(std::move(Cleanup)) {}
  ~TScopeExit() noexcept(false) { RunCleanup(FCleanup, FUnwinding); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  F FCleanup;
  int FUnwinding = std::uncaught_exceptions();
};

// Gives Variable the value Value for the scope, then its previous value back.
template <class T>
class TRestore {
 public:
  TRestore(T& Variable, T Value)
      : FVariable(Variable), FSaved(std::exchange(Variable, std::move(Value))) {}
  ~TRestore() { FVariable = std::move(FSaved); }
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

 private:
  T& FVariable;
  T FSaved;
};

// BeginUpdate now, EndUpdate at the end of the scope (strings, collections,
// parameter lists).
template <class T>
class TUpdateGuard {
 public:
  explicit TUpdateGuard(T* Object) : FObject(Object) { Object->BeginUpdate(); }
  ~TUpdateGuard() noexcept(false) {
    RunCleanup([this] { FObject->EndUpdate(); }, FUnwinding);
  }
  TUpdateGuard(const TUpdateGuard&) = delete;
  TUpdateGuard& operator=(const TUpdateGuard&) = delete;

 private:
  T* FObject;
  int FUnwinding = std::uncaught_exceptions();
};

// Turns a chart's repaints off for the scope, then back to what they were
// (or to After): drawing must not start another paint of the same window.
template <class T>
class TRepaintOff {
 public:
  explicit TRepaintOff(T* Chart) : TRepaintOff(Chart, Chart->RepaintAllowed()) {}
  TRepaintOff(T* Chart, bool After) : FChart(Chart), FAfter(After) {
    Chart->SetRepaintAllowed(false);
  }
  ~TRepaintOff() { FChart->SetRepaintAllowed(FAfter); }
  TRepaintOff(const TRepaintOff&) = delete;
  TRepaintOff& operator=(const TRepaintOff&) = delete;

 private:
  T* FChart;
  bool FAfter;
};

}  // namespace vcl_detail
