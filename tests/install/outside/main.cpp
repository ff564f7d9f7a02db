// Prints a stored report form against a database of the caller's choice:
//
//   outside REPORT.dfm SALES.db OUT.pdf
//
// Everything it uses comes from the installed headers and libraries.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "quickreport/QuickRpt.h"
#include "repchart/QrVyn.h"
#include "vcl/Filer.h"
#include "vcl/Forms.h"
#include "vcldb/SQLite.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: outside REPORT.dfm SALES.db OUT.pdf\n");
    return 2;
  }
  try {
    // The form names TQRChart; the application registers the classes its forms use.
    RegisterClass(TQRChart::ClassInfo());
    std::string DeclaredClass;
    TOwned<TComponent> Root = ReadComponentFileAs(argv[1], TForm::ClassInfo(), &DeclaredClass);

    TQuickRep* Report = nullptr;
    std::vector<TSQLiteQuery*> Queries;
    for (int I = 0; I < Root->ComponentCount(); ++I) {
      TComponent* C = Root->Components(I);
      if (Is<TSQLiteConnection>(C)) As<TSQLiteConnection>(C)->SetDatabaseName(argv[2]);
      if (Is<TSQLiteQuery>(C)) Queries.push_back(As<TSQLiteQuery>(C));
      if (!Report && Is<TQuickRep>(C)) Report = As<TQuickRep>(C);
    }
    if (!Report) throw Exception(std::string(argv[1]) + ": the form holds no report");
    // Masters before the queries that follow them.
    for (bool Details : {false, true})
      for (TSQLiteQuery* Query : Queries)
        if ((Query->DataSource() != nullptr) == Details) Query->Open();

    Report->Print(argv[3]);
    std::printf("%s (%s): %d pages\n", argv[3], DeclaredClass.c_str(), Report->PageCount());
    return 0;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "outside: %s\n", E.what());
    return 1;
  }
}
