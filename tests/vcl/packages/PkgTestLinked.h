#pragma once
// How often the linked test package's unit has been initialised.
int PkgTestLinkedInitCount();
