// The component palette of the design-time host: the registrar behind the
// platform's RegisterComponents, RegisterNoIcon and RegisterNonActiveX
// (vcl/Controls.h), and what the host reads back to show the palette.
//
// Every entry is tagged with the package that was registering when it was
// made and dropped when that package unloads (UnregisterModuleDesignItems).
#pragma once

#include <string>
#include <vector>

#include "designide/designide_export.h"
#include "vcl/Classes.h"
#include "vcl/Controls.h"

struct DESIGNIDE_EXPORT TPaletteEntry {
  TComponentClass ComponentClass = nullptr;
  TModuleHandle Module = nullptr;  // the package whose resources hold the image
};

struct DESIGNIDE_EXPORT TPalettePage {
  std::string Name;
  std::vector<TPaletteEntry> Buttons;  // in the order they were registered
};

struct DESIGNIDE_EXPORT TNonActiveXEntry {
  TComponentClass ComponentClass = nullptr;
  TActiveXRegType AxRegType = axrComponentOnly;
  TModuleHandle Module = nullptr;
};

// The registrar of this library. Install it with InstallDesignRegistrar (or
// SetComponentRegistrar(DesignComponentRegistrar())); it lives as long as the
// library.
//  - RegisterComponents puts each class on the page (created on first use,
//    pages in the order they were first used) and registers the class for
//    streaming. A class already on the palette moves to the end of the new
//    page.
//  - RegisterNoIcon makes each class known (registered for streaming) without
//    a button.
//  - RegisterNonActiveX keeps each class out of ActiveX wrapping;
//    axrIncludeDescendants extends that to every class derived from it.
// Each raises EComponentError for a null class or a class that is not a
// component, before it registers anything of that call; an empty page name is
// refused too.
DESIGNIDE_EXPORT IComponentRegistrar* DesignComponentRegistrar();
// Installs DesignComponentRegistrar; returns the registrar it replaced.
DESIGNIDE_EXPORT IComponentRegistrar* InstallDesignRegistrar();

DESIGNIDE_EXPORT std::vector<TPalettePage> GetPalettePages();
// The page that shows a button for the class; empty when it has none.
DESIGNIDE_EXPORT std::string PalettePageOf(TComponentClass ComponentClass);
DESIGNIDE_EXPORT std::vector<TPaletteEntry> GetNoIconClasses();
DESIGNIDE_EXPORT std::vector<TNonActiveXEntry> GetNonActiveXClasses();
// True when ComponentClass, or an ancestor registered with
// axrIncludeDescendants, is kept out of ActiveX wrapping.
DESIGNIDE_EXPORT bool IsNonActiveX(TClass ComponentClass);

// Calls every registration procedure of a design package (its descriptor's
// Registrations, in order) with the package as the registering module, so
// that what they register is tagged with it. Raises what a procedure raises;
// the registering module is restored in every case.
DESIGNIDE_EXPORT void RegisterPackage(TModuleHandle Package);
