/*
 * Keeps one log of events, created on first use, for tracing.
 */
#include "PackageTrace.h"

std::vector<std::string>& PackageTrace() {
  static std::vector<std::string> Events;
  return Events;
}

void Trace(std::string Event) { PackageTrace().push_back(std::move(Event)); }
