// A report as a user keeps it: a form file's text over a SQLite database,
// printed to PDF and read back as a reader's tools show it.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PdfText.h"
#include "ScratchDir.h"
#include "quickreport/QuickRpt.h"
#include "vcl/Filer.h"
#include "vcl/Forms.h"

class StoredReport : public testing::Test {
 protected:
  // Makes the database with Sql and reads the form from Text, in which
  // "$DB" stands for the database's path. The form's report is "Report".
  void Load(const std::string& Sql, std::string Text) {
    Form.reset();  // a form read before lets go of the database
    const std::filesystem::path Db = Dir / "data.db";
    std::filesystem::remove(Db);
    sqlite3* H = nullptr;
    ASSERT_EQ(sqlite3_open(Db.c_str(), &H), SQLITE_OK);
    char* Error = nullptr;
    const int Made = sqlite3_exec(H, Sql.c_str(), nullptr, nullptr, &Error);
    const std::string Why = Error ? Error : "";
    sqlite3_free(Error);
    sqlite3_close(H);
    ASSERT_EQ(Made, SQLITE_OK) << Why;
    for (std::size_t At; (At = Text.find("$DB")) != std::string::npos;)
      Text.replace(At, 3, Db.string());
    Form = MakeOwned<TForm>(nullptr);
    ReadComponentBytes(Text, Form.get(), "report.dfm");
    Report = dynamic_cast<TQuickRep*>(Form->FindComponent("Report"));
    ASSERT_NE(Report, nullptr);
  }

  // Prints to PdfPath() and answers the lines of every page.
  std::vector<std::vector<std::string>> PrintedPages() {
    Report->Print(PdfPath());
    std::vector<std::vector<std::string>> Result;
    for (const std::string& Page : PdfPages(PdfPath())) Result.push_back(::Lines(Page));
    return Result;
  }

  std::filesystem::path PdfPath() const { return Dir / "out.pdf"; }

  const repchart_test::TScratchDir Scratch;
  const std::filesystem::path Dir = Scratch.Path();
  TOwned<TForm> Form;
  TQuickRep* Report = nullptr;
};
