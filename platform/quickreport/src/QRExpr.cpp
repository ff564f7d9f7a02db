/*
 * Compiles a report expression from text into a tree and evaluates it against the current records
 * of its datasets. Tokenize() splits the text, TParser builds the nodes, and Bind() must attach
 * field nodes to datasets before fields can be evaluated. Aggregates keep their running totals
 * inside their own nodes: Accumulate() folds in the current record, Evaluate() reads the totals,
 * and Reset() clears them. Evaluating in probe mode also visits branches that the values skip, so
 * type errors surface early. Errors in the text or the types are thrown as exceptions, mostly
 * through Fail().
 */
#include "quickreport/QRExpr.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "quickreport/QRCtrls.h"

// ---------------------------------------------------------------------------
// Values

std::string TQRValue::AsText(const TFormatLocale& Locale) const {
  // NULL becomes empty text. Integers are printed from the exact 64-bit value, not from the
  // double.
  switch (Kind) {
    case vkNull: return {};
    case vkNumber: return IsInteger ? IntToStr(Integer) : FloatToStr(Number, Locale);
    case vkString: return Text;
    case vkBoolean: return Bool ? "True" : "False";
    case vkDateTime: return QRFormatDateTime(Number, ftDateTime, {}, Locale);
  }
  return {};
}

namespace {

// The phrases carry their article because they are put straight into the middle of error messages.
const char* KindName(TQRValueKind Kind) {
  switch (Kind) {
    case vkNull: return "NULL";
    case vkNumber: return "a number";
    case vkString: return "a string";
    case vkBoolean: return "a Boolean";
    case vkDateTime: return "a date";
  }
  return "a value";
}

[[noreturn]] void Fail(const std::string& Message) { throw EQRExprError(Message); }

[[noreturn]] void Overflow(const std::string& What) {
  throw EQRExprOverflow(What + " passes the 64-bit integer range (" +
                        IntToStr(std::numeric_limits<std::int64_t>::min()) + " to " +
                        IntToStr(std::numeric_limits<std::int64_t>::max()) + ")");
}

// Division by zero depends on the values, unlike a type mismatch: a branch
// that the values do not take may divide by zero on the record it is checked on.
VCL_EXCEPTION(EQRExprZeroDivide, EQRExprError);

// ---------------------------------------------------------------------------
// Tokens

enum class TTok { End, Number, String, Ident, Op, LParen, RParen, Comma, Dot };

// Number is filled for whole literals too, so code that wants a double can read it without looking
// at IsInteger.
struct TToken {
  TTok Kind = TTok::End;
  std::string Text;  // identifiers as written, operators, string contents
  double Number = 0;
  bool IsInteger = false;  // digits only, within 64 bits: exact in Integer
  std::int64_t Integer = 0;
  std::size_t Pos = 0;  // from 1
};

// The lambda takes an offset from 0 and reports a position from 1, matching TToken::Pos. The
// result always ends with an End token, so the parser can look at the next token without a bounds
// check.
std::vector<TToken> Tokenize(const std::string& S) {
  std::vector<TToken> Tokens;
  std::size_t I = 0;
  auto Error = [](std::size_t At, const std::string& What) {
    Fail("at position " + IntToStr(static_cast<std::int64_t>(At + 1)) + ": " + What);
  };
  while (I < S.size()) {
    const unsigned char C = static_cast<unsigned char>(S[I]);
    if (std::isspace(C)) {
      ++I;
      continue;
    }
    TToken T;
    T.Pos = I + 1;
    // A dot starts a number only when a digit follows: .5 is a number, while the dot in
    // Orders.Total becomes a Dot token.
    if (std::isdigit(C) ||
        (C == '.' && I + 1 < S.size() && std::isdigit(static_cast<unsigned char>(S[I + 1])))) {
      std::size_t J = I;
      while (J < S.size() && std::isdigit(static_cast<unsigned char>(S[J]))) ++J;
      if (J < S.size() && S[J] == '.') {
        ++J;
        while (J < S.size() && std::isdigit(static_cast<unsigned char>(S[J]))) ++J;
      }
      // The exponent is taken only if at least one digit follows the optional sign. In "2e+" the
      // number stops before the 'e', and the check for a following letter then rejects it.
      if (J < S.size() && (S[J] == 'e' || S[J] == 'E')) {
        std::size_t K = J + 1;
        if (K < S.size() && (S[K] == '+' || S[K] == '-')) ++K;
        if (K < S.size() && std::isdigit(static_cast<unsigned char>(S[K]))) {
          while (K < S.size() && std::isdigit(static_cast<unsigned char>(S[K]))) ++K;
          J = K;
        }
      }
      T.Kind = TTok::Number;
      T.Text = S.substr(I, J - I);
      // from_chars: the C locale's decimal point, whatever the process's locale.
      if (std::from_chars(T.Text.data(), T.Text.data() + T.Text.size(), T.Number).ec != std::errc())
        Error(I, "the number " + T.Text + " is out of range");
      // Whole literals stay exact; one too long for 64 bits is a double.
      if (T.Text.find_first_not_of("0123456789") == std::string::npos)
        T.IsInteger = std::from_chars(T.Text.data(), T.Text.data() + T.Text.size(), T.Integer).ec ==
                      std::errc();
      // Without this check "12abc" would split into a number and an identifier, and the error
      // would appear later and be less clear.
      if (J < S.size() && (std::isalpha(static_cast<unsigned char>(S[J])) || S[J] == '_'))
        Error(J, "a number runs into '" + std::string(1, S[J]) + "'");
      I = J;
    } else if (std::isalpha(C) || C == '_') {
      std::size_t J = I;
      while (J < S.size() && (std::isalnum(static_cast<unsigned char>(S[J])) || S[J] == '_')) ++J;
      T.Kind = TTok::Ident;
      T.Text = S.substr(I, J - I);
      I = J;
    } else if (C == '\'') {
      std::size_t J = I + 1;
      for (;;) {
        if (J >= S.size()) Error(I, "the string is not closed");
        // A doubled quote stands for one quote inside the string, so 'it''s' gives it's; a single
        // quote ends it.
        if (S[J] == '\'') {
          if (J + 1 < S.size() && S[J + 1] == '\'') {
            T.Text += '\'';
            J += 2;
            continue;
          }
          break;
        }
        T.Text += S[J++];
      }
      T.Kind = TTok::String;
      I = J + 1;
    } else if (C == '(' || C == ')' || C == ',' || C == '.') {
      T.Kind = C == '(' ? TTok::LParen : C == ')' ? TTok::RParen : C == ',' ? TTok::Comma : TTok::Dot;
      T.Text = std::string(1, static_cast<char>(C));
      ++I;
    } else if (C == '<' || C == '>') {
      T.Kind = TTok::Op;
      T.Text = std::string(1, static_cast<char>(C));
      if (I + 1 < S.size() && (S[I + 1] == '=' || (C == '<' && S[I + 1] == '>'))) T.Text += S[I + 1];
      I += T.Text.size();
    } else if (C == '+' || C == '-' || C == '*' || C == '/' || C == '=') {
      T.Kind = TTok::Op;
      T.Text = std::string(1, static_cast<char>(C));
      ++I;
    } else {
      Error(I, "unexpected character '" + std::string(1, static_cast<char>(C)) + "'");
    }
    Tokens.push_back(std::move(T));
  }
  TToken EndToken;
  // One past the last character, so an error about an unexpected end points just behind the text.
  EndToken.Pos = S.size() + 1;
  Tokens.push_back(EndToken);
  return Tokens;
}

}  // namespace

// ---------------------------------------------------------------------------
// The tree

enum class TNodeKind {
  Constant,
  Field,
  PageNumber,
  PageCount,
  Today,
  Negate,
  Not,
  Binary,
  If,
  Function,
  Aggregate
};

// One node of the parsed tree, which owns its operands through Args. The aggregate fields are
// mutable running state in an otherwise fixed tree, so one expression holds one set of totals at a
// time.
struct TQRExpression::TNode {
  TNodeKind Kind = TNodeKind::Constant;
  TQRValue Value;           // Constant
  std::string Name;         // operator, function or field name
  std::string DataSetName;  // Field: empty for the report's
  // Not owned; set by Bind() and null until then.
  TDataSet* DataSet = nullptr;
  std::vector<std::unique_ptr<TNode>> Args;
  int Height = 1;  // of the tree below and including this node
  // Aggregate: what was folded in so far.
  std::int64_t Count = 0;
  std::int64_t IntegerSum = 0;  // of the integers, exact
  double Sum = 0;               // of the other numbers
  // Cleared by the first non-integer value; decides whether sum() gives an exact integer or a
  // double.
  bool AllIntegers = true;
  // The smallest or largest value so far, NULL until the first non-NULL value arrives.
  TQRValue Extreme;
};

using TNode = TQRExpression::TNode;

namespace {

struct TFunctionInfo {
  const char* Name;
  int MinArgs;
  int MaxArgs;
  bool Aggregate;
};

// Names must be in lower case: Call() copies them into the nodes, and evaluation compares them
// exactly, however the expression spelled them.
constexpr TFunctionInfo Functions[] = {
    {"if", 3, 3, false},          {"upper", 1, 1, false},
    {"lower", 1, 1, false},       {"trim", 1, 1, false},
    {"copy", 3, 3, false},        {"length", 1, 1, false},
    {"formatfloat", 2, 2, false}, {"formatdatetime", 2, 2, false},
    {"date", 0, 0, false},        {"pagenumber", 0, 0, false},
    {"pagecount", 0, 0, false},   {"sum", 1, 1, true},
    {"count", 0, 1, true},        {"avg", 1, 1, true},
    {"min", 1, 1, true},          {"max", 1, 1, true},
};

const TFunctionInfo* FindFunction(const std::string& Name) {
  for (const TFunctionInfo& F : Functions)
    if (SameText(F.Name, Name)) return &F;
  return nullptr;
}

// Recursive descent, one method for each precedence level, from Or() as the loosest to Primary()
// as the tightest. So "not a = 1 and b" is read as (not (a = 1)) and b, with no need for
// parentheses around the comparison.
class TParser {
 public:
  explicit TParser(const std::string& Text) : FTokens(Tokenize(Text)) {}

  bool UsesPageCount = false;
  bool UsesToday = false;
  bool HasAggregates = false;

  // Evaluating and freeing a tree recurse through it, and so does the
  // parser through parentheses: both stay well inside a thread's stack.
  static constexpr int MaxDepth = 256;

  // Or() stops at the first token it cannot use, so anything left over is an error: in "1 2" the 2
  // is reported as unexpected.
  std::unique_ptr<TNode> ParseAll() {
    if (Peek().Kind == TTok::End) Error(Peek(), "the expression is empty");
    auto Root = Or();
    if (Peek().Kind != TTok::End) Error(Peek(), "unexpected " + Describe(Peek()));
    return Root;
  }

 private:
  const TToken& Peek() const { return FTokens[FAt]; }
  // The reference stays valid while parsing goes on, because the token list does not change after
  // construction. Callers rely on this to keep an operator's token for error positions while they
  // parse its right side.
  const TToken& Take() { return FTokens[FAt++]; }
  bool IsWord(const char* Word) const {
    return Peek().Kind == TTok::Ident && SameText(Peek().Text, Word);
  }
  bool IsOp(const char* Op) const { return Peek().Kind == TTok::Op && Peek().Text == Op; }

  [[noreturn]] static void Error(const TToken& At, const std::string& What) {
    Fail("at position " + IntToStr(static_cast<std::int64_t>(At.Pos)) + ": " + What);
  }
  static std::string Describe(const TToken& T) {
    if (T.Kind == TTok::End) return "end of the expression";
    if (T.Kind == TTok::String) return "string '" + T.Text + "'";
    return "'" + T.Text + "'";
  }
  void Expect(TTok Kind, const char* What) {
    if (Peek().Kind != Kind)
      Error(Peek(), std::string("expected ") + What + ", found " + Describe(Peek()));
    Take();
  }

  static std::unique_ptr<TNode> Make(TNodeKind Kind, std::string Name = {}) {
    auto N = std::make_unique<TNode>();
    N->Kind = Kind;
    N->Name = std::move(Name);
    return N;
  }
  // N over Args, refused when the tree grows too deep.
  std::unique_ptr<TNode> Join(const TToken& At, std::unique_ptr<TNode> N,
                              std::vector<std::unique_ptr<TNode>> Args) {
    // A leaf has height 1. Chains such as 1 + 2 + 3 are built in a loop, without parser recursion,
    // but lean to the left and add a level for each operator: that one has height 3, and 255
    // additions reach the limit of 256. Hence a height check apart from TNesting.
    for (const auto& A : Args) N->Height = std::max(N->Height, A->Height + 1);
    if (N->Height > MaxDepth)
      Error(At, "the expression nests deeper than " + IntToStr(MaxDepth) + " levels");
    N->Args = std::move(Args);
    return N;
  }
  std::unique_ptr<TNode> MakeBinary(const TToken& At, std::string Op, std::unique_ptr<TNode> L,
                                    std::unique_ptr<TNode> R) {
    std::vector<std::unique_ptr<TNode>> Args;
    Args.push_back(std::move(L));
    Args.push_back(std::move(R));
    return Join(At, Make(TNodeKind::Binary, std::move(Op)), std::move(Args));
  }
  std::unique_ptr<TNode> MakeUnary(const TToken& At, TNodeKind Kind, std::unique_ptr<TNode> Arg) {
    std::vector<std::unique_ptr<TNode>> Args;
    Args.push_back(std::move(Arg));
    return Join(At, Make(Kind), std::move(Args));
  }
  // Counts the parser's own recursion (parentheses, arguments, prefixes).
  class TNesting {
   public:
    TNesting(TParser& Parser, const TToken& At) : FParser(Parser) {
      if (++FParser.FNesting > MaxDepth)
        Error(At, "the expression nests deeper than " + IntToStr(MaxDepth) + " levels");
    }
    ~TNesting() { --FParser.FNesting; }
    // A copy would lower the counter a second time when destroyed.
    TNesting(const TNesting&) = delete;
    TNesting& operator=(const TNesting&) = delete;

   private:
    TParser& FParser;
  };

  std::unique_ptr<TNode> Or() {
    // Each parenthesis and each function argument is parsed by calling Or(), so counting here
    // covers both.
    TNesting Nesting(*this, Peek());
    auto L = And();
    while (IsWord("or")) {
      const TToken& At = Take();
      L = MakeBinary(At, "or", std::move(L), And());
    }
    return L;
  }
  std::unique_ptr<TNode> And() {
    auto L = Not();
    while (IsWord("and")) {
      const TToken& At = Take();
      L = MakeBinary(At, "and", std::move(L), Not());
    }
    return L;
  }
  std::unique_ptr<TNode> Not() {
    if (!IsWord("not")) return Comparison();
    TNesting Nesting(*this, Peek());
    const TToken& At = Take();
    // Recurses into itself, so "not not a" works, and the operand is a whole comparison.
    return MakeUnary(At, TNodeKind::Not, Not());
  }
  std::unique_ptr<TNode> Comparison() {
    // Takes at most one comparison, with no loop: in "1 < 2 < 3" the second '<' is left over and
    // ends up as an error. The order of the operators in the list does not matter, since IsOp()
    // compares the whole token.
    auto L = Additive();
    for (const char* Op : {"=", "<>", "<", ">", "<=", ">="})
      if (IsOp(Op)) {
        const TToken& At = Take();
        return MakeBinary(At, Op, std::move(L), Additive());
      }
    return L;
  }
  std::unique_ptr<TNode> Additive() {
    auto L = Multiplicative();
    // The loop groups from the left: 10 - 4 - 3 is (10 - 4) - 3 = 3.
    while (IsOp("+") || IsOp("-")) {
      const TToken& At = Take();
      L = MakeBinary(At, At.Text, std::move(L), Multiplicative());
    }
    return L;
  }
  std::unique_ptr<TNode> Multiplicative() {
    auto L = Unary();
    while (IsOp("*") || IsOp("/") || IsWord("mod")) {
      const TToken& At = Take();
      // Lower case because "mod" may be written in any case, while Arithmetic() compares the
      // operator exactly.
      L = MakeBinary(At, LowerCase(At.Text), std::move(L), Unary());
    }
    return L;
  }
  std::unique_ptr<TNode> Unary() {
    if (IsOp("-") || IsOp("+")) {
      TNesting Nesting(*this, Peek());
      const TToken& At = Take();
      // A unary plus leaves no node in the tree.
      if (At.Text == "+") return Unary();
      // The sign is not part of the literal: in -9223372036854775808 the digits alone pass 64
      // bits, so they are read as a double and the negated result is a double too.
      return MakeUnary(At, TNodeKind::Negate, Unary());
    }
    return Primary();
  }

  std::unique_ptr<TNode> Primary() {
    const TToken& T = Take();
    switch (T.Kind) {
      case TTok::Number: {
        auto N = Make(TNodeKind::Constant);
        N->Value = T.IsInteger ? TQRValue::OfInteger(T.Integer) : TQRValue::OfNumber(T.Number);
        return N;
      }
      case TTok::String: {
        auto N = Make(TNodeKind::Constant);
        N->Value = TQRValue::OfString(T.Text);
        return N;
      }
      case TTok::LParen: {
        auto N = Or();
        Expect(TTok::RParen, "')'");
        return N;
      }
      case TTok::Ident: return Name(T);
      default: break;
    }
    // Also reached at the end of the text, since Primary() takes its token before looking at it;
    // throwing here keeps the parser from reading past the End token.
    Error(T, T.Kind == TTok::End ? "the expression ends where a value is expected"
                                 : "expected a value, found " + Describe(T));
  }

  std::unique_ptr<TNode> Name(const TToken& T) {
    // Checked before the names below, so a word followed by a parenthesis is always a call.
    // "date()" is today's date, while a bare "date" is read as a field of that name.
    if (Peek().Kind == TTok::LParen) return Call(T);
    if (SameText(T.Text, "pagenumber")) return Make(TNodeKind::PageNumber);
    if (SameText(T.Text, "pagecount")) {
      UsesPageCount = true;
      return Make(TNodeKind::PageCount);
    }
    if (SameText(T.Text, "true") || SameText(T.Text, "false")) {
      auto N = Make(TNodeKind::Constant);
      N->Value = TQRValue::OfBoolean(SameText(T.Text, "true"));
      return N;
    }
    // Stops a misplaced operator word from passing as a field name. Only the unqualified name is
    // checked, so a field called mod can still be reached as Orders.mod.
    for (const char* Word : {"and", "or", "not", "mod"})
      if (SameText(T.Text, Word)) Error(T, "expected a value, found '" + T.Text + "'");
    auto N = Make(TNodeKind::Field, T.Text);
    if (Peek().Kind == TTok::Dot) {
      Take();
      if (Peek().Kind != TTok::Ident) Error(Peek(), "expected a field name after '" + T.Text + ".'");
      // After a dot the first word turns out to be the dataset and the second the field.
      N->DataSetName = T.Text;
      N->Name = Take().Text;
    }
    return N;
  }

  std::unique_ptr<TNode> Call(const TToken& T) {
    const TFunctionInfo* F = FindFunction(T.Text);
    if (!F) Error(T, "unknown function '" + T.Text + "'");
    Take();  // (
    std::vector<std::unique_ptr<TNode>> Args;
    if (Peek().Kind != TTok::RParen) {
      // Raised only while the arguments are parsed and lowered again before the nesting check. A
      // depth above zero there therefore means an enclosing aggregate: in sum(max(x)) the error is
      // raised at max.
      if (F->Aggregate) ++FAggregateDepth;
      for (;;) {
        Args.push_back(Or());
        if (Peek().Kind != TTok::Comma) break;
        Take();
      }
      if (F->Aggregate) --FAggregateDepth;
    }
    Expect(TTok::RParen, Args.empty() ? "')'" : "',' or ')'");
    const int N = static_cast<int>(Args.size());
    if (N < F->MinArgs || N > F->MaxArgs) {
      const std::string Wanted = F->MinArgs == F->MaxArgs
                                     ? IntToStr(F->MinArgs)
                                     : IntToStr(F->MinArgs) + " or " + IntToStr(F->MaxArgs);
      Error(T, std::string(F->Name) + "() takes " + Wanted +
                   (F->MaxArgs == 1 ? " argument" : " arguments") + ", not " + IntToStr(N));
    }
    // The table's spelling, not the user's, so that the exact comparisons here and in evaluation
    // hold.
    const std::string Name = F->Name;
    if (Name == "pagenumber") return Make(TNodeKind::PageNumber);
    if (Name == "pagecount") {
      UsesPageCount = true;
      return Make(TNodeKind::PageCount);
    }
    if (Name == "date") {
      UsesToday = true;
      return Make(TNodeKind::Today);
    }
    if (F->Aggregate) {
      if (FAggregateDepth > 0) Error(T, Name + "() cannot lie inside another aggregate");
      HasAggregates = true;
    }
    const TNodeKind Kind = F->Aggregate   ? TNodeKind::Aggregate
                           : Name == "if" ? TNodeKind::If
                                          : TNodeKind::Function;
    return Join(T, Make(Kind, Name), std::move(Args));
  }

  std::vector<TToken> FTokens;
  std::size_t FAt = 0;
  int FAggregateDepth = 0;
  int FNesting = 0;
};

// ---------------------------------------------------------------------------
// Evaluation

TQRValue FieldValue(const TField* F) {
  // Comes before the type switch, so a NULL column gives a NULL value whatever its type.
  if (F->IsNull()) return {};
  switch (F->DataType()) {
    case ftBoolean: return TQRValue::OfBoolean(F->AsBoolean());
    case ftDate:
    case ftTime:
    case ftDateTime: return TQRValue::OfDateTime(F->AsDateTime());
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: return TQRValue::OfInteger(F->AsLargeInt());
    case ftFloat:
    case ftCurrency:
    case ftBCD: return TQRValue::OfNumber(F->AsFloat());
    case ftUnknown: break;
    // Types not listed above are treated as text.
    default: return TQRValue::OfString(F->AsString());
  }
  // A column without a declared type (an SQL expression) is what it holds.
  const TDBValue& V = F->CurrentValue();
  if (V.Kind == TDBValueKind::Integer) return TQRValue::OfInteger(V.Integer);
  if (V.Kind == TDBValueKind::Float) return TQRValue::OfNumber(V.Float);
  return TQRValue::OfString(F->AsString());
}

[[noreturn]] void Mismatch(const std::string& Op, const TQRValue& L, const TQRValue& R) {
  Fail("cannot apply '" + Op + "' to " + KindName(L.Kind) + " and " + KindName(R.Kind));
}

int Compare(const std::string& Op, const TQRValue& L, const TQRValue& R) {
  // Numbers and dates compare with each other through their double values. Callers must deal with
  // NULL first: Evaluate() and Fold() both return before they get here.
  const bool Numeric =
      (L.Kind == vkNumber || L.Kind == vkDateTime) && (R.Kind == vkNumber || R.Kind == vkDateTime);
  // Exact where doubles are not: 9007199254740993 and 9007199254740992 become equal once converted
  // to double.
  if (Numeric && L.IsInteger && R.IsInteger)
    return L.Integer < R.Integer ? -1 : L.Integer > R.Integer ? 1 : 0;
  if (Numeric) return L.Number < R.Number ? -1 : L.Number > R.Number ? 1 : 0;
  if (L.Kind != R.Kind) Mismatch(Op, L, R);
  if (L.Kind == vkString) return L.Text.compare(R.Text) < 0 ? -1 : L.Text == R.Text ? 0 : 1;
  // Both sides are Booleans here; false sorts before true.
  return static_cast<int>(L.Bool) - static_cast<int>(R.Bool);
}

// Three-valued, as in SQL: NULL and false is false, NULL or true is true.
TQRValue Logic(const std::string& Op, const TQRValue& L, const TQRValue& R) {
  for (const TQRValue* V : {&L, &R})
    if (!V->IsNull() && V->Kind != vkBoolean) Mismatch(Op, L, R);
  const bool IsAnd = Op == "and";
  // One deciding value settles the result even if the other side is NULL: false for "and", true
  // for "or". For NULL and false, IsAnd is true and R.Bool differs from it, so the result is
  // false.
  if ((!L.IsNull() && L.Bool != IsAnd) || (!R.IsNull() && R.Bool != IsAnd))
    return TQRValue::OfBoolean(!IsAnd);
  if (L.IsNull() || R.IsNull()) return {};
  return TQRValue::OfBoolean(IsAnd);
}

TQRValue Arithmetic(const std::string& Op, const TQRValue& L, const TQRValue& R,
                    const TFormatLocale& Locale) {
  // NULL on either side makes the result NULL, before the types are compared.
  if (L.IsNull() || R.IsNull()) return {};
  using K = TQRValue;
  // Text joins with numbers and dates on either side, so 'No. ' + 7 gives 'No. 7'. Booleans do not
  // join. A date plus a number moves the date by that many days, but two dates cannot be added and
  // fall through to the mismatch.
  if (Op == "+") {
    if (L.Kind == vkString && R.Kind == vkString) return K::OfString(L.Text + R.Text);
    if (L.Kind == vkString && (R.Kind == vkNumber || R.Kind == vkDateTime))
      return K::OfString(L.Text + R.AsText(Locale));
    if (R.Kind == vkString && (L.Kind == vkNumber || L.Kind == vkDateTime))
      return K::OfString(L.AsText(Locale) + R.Text);
    if (L.Kind == vkDateTime && R.Kind == vkNumber) return K::OfDateTime(L.Number + R.Number);
    if (L.Kind == vkNumber && R.Kind == vkDateTime) return K::OfDateTime(L.Number + R.Number);
  }
  if (Op == "-") {
    // The distance in days, with the time of day as a fraction.
    if (L.Kind == vkDateTime && R.Kind == vkDateTime) return K::OfNumber(L.Number - R.Number);
    if (L.Kind == vkDateTime && R.Kind == vkNumber) return K::OfDateTime(L.Number - R.Number);
  }
  if (L.Kind != vkNumber || R.Kind != vkNumber) Mismatch(Op, L, R);
  // Division is left out so that 7 / 2 gives 3.5 rather than 3; the other operators stay exact or
  // fail on overflow.
  if (L.IsInteger && R.IsInteger && Op != "/") {
    std::int64_t Out = 0;
    const bool Over = Op == "+"   ? __builtin_add_overflow(L.Integer, R.Integer, &Out)
                      : Op == "-" ? __builtin_sub_overflow(L.Integer, R.Integer, &Out)
                      : Op == "*" ? __builtin_mul_overflow(L.Integer, R.Integer, &Out)
                                  : false;
    if (Over) Overflow("'" + Op + "' of " + IntToStr(L.Integer) + " and " + IntToStr(R.Integer));
    if (Op != "mod") return K::OfInteger(Out);
    if (R.Integer == 0) throw EQRExprZeroDivide("division by zero");
    // -1 divides everything; the minimum % -1 would trap.
    return K::OfInteger(R.Integer == -1 ? 0 : L.Integer % R.Integer);
  }
  if (Op == "+") return K::OfNumber(L.Number + R.Number);
  if (Op == "-") return K::OfNumber(L.Number - R.Number);
  if (Op == "*") return K::OfNumber(L.Number * R.Number);
  // Guards both remaining operators, "/" and "mod", on doubles.
  if (R.Number == 0) throw EQRExprZeroDivide("division by zero");
  if (Op == "/") return K::OfNumber(L.Number / R.Number);
  return K::OfNumber(std::fmod(L.Number, R.Number));  // mod: the sign of the dividend
}

// Returns V itself so that a check and the use of the value fit in one expression. Arg counts from
// 1 and is used only in the message.
const TQRValue& Want(const TQRValue& V, TQRValueKind Kind, const std::string& Function, int Arg) {
  if (V.Kind != Kind)
    Fail(Function + "() wants " + KindName(Kind) + " as argument " + IntToStr(Arg) + ", not " +
         KindName(V.Kind));
  return V;
}

std::string Trim(const std::string& S) {
  const auto B = S.find_first_not_of(" \t\r\n");
  // A text of nothing but blanks has no first character to keep; without this the substr() below
  // would throw.
  if (B == std::string::npos) return {};
  return S.substr(B, S.find_last_not_of(" \t\r\n") - B + 1);
}

TQRValue CallFunction(const std::string& Name, const std::vector<TQRValue>& A,
                      const TFormatLocale& Locale) {
  // A NULL argument makes the whole call NULL, before the other arguments are checked for type.
  for (const TQRValue& V : A)
    if (V.IsNull()) return {};
  // Texts are UTF-8: case, length and positions are of characters, not bytes.
  if (Name == "upper") return TQRValue::OfString(AnsiUpperCase(Want(A[0], vkString, Name, 1).Text));
  if (Name == "lower") return TQRValue::OfString(AnsiLowerCase(Want(A[0], vkString, Name, 1).Text));
  if (Name == "trim") return TQRValue::OfString(Trim(Want(A[0], vkString, Name, 1).Text));
  // The byte offset of each character and the end.
  auto Starts = [](const std::string& S) {
    // In UTF-8 the bytes after the first one of a character have the form 10xxxxxx, and these are
    // skipped. The extra entry for the end gives one more entry than there are characters, so
    // At[n] - At[n - 1] is the byte length of character n.
    std::vector<std::size_t> At;
    for (std::size_t I = 0; I < S.size(); ++I)
      if ((static_cast<unsigned char>(S[I]) & 0xC0) != 0x80) At.push_back(I);
    At.push_back(S.size());
    return At;
  };
  if (Name == "length")
    return TQRValue::OfNumber(
        static_cast<double>(Starts(Want(A[0], vkString, Name, 1).Text).size() - 1));
  if (Name == "copy") {
    // Start counts from 1; a start or length outside the string is clipped.
    const std::string& S = Want(A[0], vkString, Name, 1).Text;
    const double Start = Want(A[1], vkNumber, Name, 2).Number;
    const double Len = Want(A[2], vkNumber, Name, 3).Number;
    const std::vector<std::size_t> At = Starts(S);
    // A start before the text uses up part of the length: copy('hello', 0, 3) has From = 1 and To
    // = min(6, 3) = 3, giving 'he'. copy('hello', 4, 10) has To = min(6, 14) = 6, giving 'lo'.
    // Staying in doubles until the limits are applied avoids overflow on huge arguments.
    const double From = std::max(1.0, std::floor(Start));
    const double To = std::min(static_cast<double>(At.size()), std::floor(Start) + std::floor(Len));
    // Covers a start past the end and a zero or negative length; beyond this point both indexes
    // lie within At.
    if (To <= From) return TQRValue::OfString({});
    const std::size_t Begin = At[static_cast<std::size_t>(From) - 1];
    return TQRValue::OfString(S.substr(Begin, At[static_cast<std::size_t>(To) - 1] - Begin));
  }
  if (Name == "formatfloat") {
    const std::string& Mask = Want(A[0], vkString, Name, 1).Text;
    const TQRValue& V = Want(A[1], vkNumber, Name, 2);
    // Integers keep their own path so that large ones are not rounded by a double.
    return TQRValue::OfString(V.IsInteger ? FormatInteger(Mask, V.Integer, Locale)
                                          : FormatFloat(Mask, V.Number, Locale));
  }
  if (Name == "formatdatetime") {
    // A date as ISO 8601 text (SQLite keeps dates so) is a date too.
    TDateTime Date = 0;
    // Text that does not parse as a date falls through to Want(), which reports it as a string
    // where a date is needed.
    if (A[1].Kind != vkString || !TryISOToDateTime(A[1].Text, Date))
      Date = Want(A[1], vkDateTime, Name, 2).Number;
    return TQRValue::OfString(
        QRFormatDateTime(Date, ftDateTime, Want(A[0], vkString, Name, 1).Text, Locale));
  }
  Fail("unknown function '" + Name + "'");
}

// Declared ahead because ProbeUntaken() and Evaluate() call each other.
TQRValue Evaluate(const TNode& N, const TQRExprEnv& Env, bool Probe);

// The fallback is static, so the reference returned stays valid after the call.
const TFormatLocale& LocaleOf(const TQRExprEnv& Env) {
  static const TFormatLocale C;
  return Env.Locale ? *Env.Locale : C;
}

// Folds V into the aggregate's running state.
void Fold(TNode& N, const TQRValue& V) {
  if (N.Args.empty()) {  // count(): every record
    ++N.Count;
    return;
  }
  // NULL values are skipped by aggregates with an argument, so count(x) can be lower than count(),
  // and avg() divides by the non-NULL values only.
  if (V.IsNull()) return;
  if ((N.Name == "sum" || N.Name == "avg") && V.Kind != vkNumber)
    Fail(N.Name + "() wants numbers, not " + std::string(KindName(V.Kind)));
  if (N.Name == "min" || N.Name == "max") {
    if (N.Extreme.IsNull()) {
      N.Extreme = V;
    } else {
      // The replacement must be strictly smaller or larger, so the first of several equal values
      // is kept. Values of kinds that cannot be compared fail here.
      const int C = Compare(N.Name, V, N.Extreme);
      if ((N.Name == "min" && C < 0) || (N.Name == "max" && C > 0)) N.Extreme = V;
    }
  }
  ++N.Count;
  // Only sum and avg add up; avg is a double whatever it adds.
  if (V.Kind != vkNumber || (N.Name != "sum" && N.Name != "avg")) return;
  // Integers and other numbers add up separately, so that the integer part stays exact even when
  // the two are mixed.
  if (!V.IsInteger) {
    N.AllIntegers = false;
    N.Sum += V.Number;
  } else if (std::int64_t Next = 0; !__builtin_add_overflow(N.IntegerSum, V.Integer, &Next)) {
    N.IntegerSum = Next;
  } else {
    // Once a non-integer has joined the result is a double anyway.
    if (N.AllIntegers && N.Name == "sum") Overflow("sum()");
    // Moves the whole integer total into the double and starts again from 0, so no value is lost.
    // Reached by avg(), or by a sum() whose result is already a double.
    N.Sum += static_cast<double>(N.IntegerSum) + V.Number;
    N.IntegerSum = 0;
  }
}

TQRValue AggregateValue(const TNode& N) {
  if (N.Name == "count") return TQRValue::OfInteger(N.Count);
  const double Total = static_cast<double>(N.IntegerSum) + N.Sum;
  // Over no records sum() is the integer 0 and count() is 0, while avg(), min() and max() are
  // NULL. With 1, 2 and 4.5 the total is 3 + 4.5 = 7.5, and the average is 7.5 / 3 = 2.5.
  if (N.Name == "sum")
    return N.AllIntegers ? TQRValue::OfInteger(N.IntegerSum) : TQRValue::OfNumber(Total);
  if (N.Count == 0) return {};
  if (N.Name == "avg") return TQRValue::OfNumber(Total / static_cast<double>(N.Count));
  return N.Extreme;
}

// The check of a branch that the current values do not take: its types
// must fit, but it may divide by zero.
void ProbeUntaken(const TNode& N, const TQRExprEnv& Env) {
  // Only a division by zero is swallowed; a type error in the branch still reaches the caller. The
  // value itself is dropped.
  try {
    Evaluate(N, Env, true);
  } catch (const EQRExprZeroDivide&) {
  }
}

TQRValue Evaluate(const TNode& N, const TQRExprEnv& Env, bool Probe) {
  switch (N.Kind) {
    case TNodeKind::Constant: return N.Value;
    case TNodeKind::Field: {
      // The field is looked up by name at each evaluation, so the value is that of the dataset's
      // current record.
      if (!N.DataSet) Fail("the field '" + N.Name + "' is not bound to a dataset");
      return FieldValue(N.DataSet->FieldByName(N.Name));
    }
    case TNodeKind::PageNumber: return TQRValue::OfNumber(Env.PageNumber);
    case TNodeKind::PageCount: return TQRValue::OfNumber(Env.PageCount);
    case TNodeKind::Today: return TQRValue::OfDateTime(Env.Today);
    case TNodeKind::Negate: {
      TQRValue V = Evaluate(*N.Args[0], Env, Probe);
      // NULL stays NULL instead of being reported as the wrong type.
      if (V.IsNull()) return V;
      if (V.Kind != vkNumber) Fail(std::string("cannot negate ") + KindName(V.Kind));
      if (V.IsInteger) {
        // The smallest 64-bit integer has no positive counterpart, so negating it would overflow.
        if (V.Integer == std::numeric_limits<std::int64_t>::min())
          Overflow("'-' of " + IntToStr(V.Integer));
        return TQRValue::OfInteger(-V.Integer);
      }
      return TQRValue::OfNumber(-V.Number);
    }
    case TNodeKind::Not: {
      TQRValue V = Evaluate(*N.Args[0], Env, Probe);
      if (V.IsNull()) return V;
      if (V.Kind != vkBoolean) Fail(std::string("'not' wants a Boolean, not ") + KindName(V.Kind));
      return TQRValue::OfBoolean(!V.Bool);
    }
    case TNodeKind::Binary: {
      TQRValue L = Evaluate(*N.Args[0], Env, Probe);
      // and, or: the right side is not evaluated once the left decides.
      if ((N.Name == "and" || N.Name == "or") && L.Kind == vkBoolean && L.Bool == (N.Name == "or")) {
        // The result is already known; a probe still looks at the right side so that its type
        // errors are not hidden by the current record.
        if (Probe) ProbeUntaken(*N.Args[1], Env);
        return L;
      }
      TQRValue R = Evaluate(*N.Args[1], Env, Probe);
      if (N.Name == "and" || N.Name == "or") return Logic(N.Name, L, R);
      // Tells comparisons from arithmetic: every comparison operator contains one of these
      // characters, and no arithmetic operator does.
      if (N.Name.find_first_of("=<>") != std::string::npos) {
        // As in SQL, comparing with NULL gives NULL, even for NULL = NULL.
        if (L.IsNull() || R.IsNull()) return {};
        const int C = Compare(N.Name, L, R);
        const std::string& Op = N.Name;
        return TQRValue::OfBoolean(Op == "="    ? C == 0
                                   : Op == "<>" ? C != 0
                                   : Op == "<"  ? C < 0
                                   : Op == ">"  ? C > 0
                                   : Op == "<=" ? C <= 0
                                                : C >= 0);
      }
      return Arithmetic(N.Name, L, R, LocaleOf(Env));
    }
    case TNodeKind::If: {
      // Args holds the condition, the value if true and the value otherwise. Outside a probe only
      // the chosen branch is evaluated, so if(b = 0, 0, a / b) never divides by a zero b.
      TQRValue C = Evaluate(*N.Args[0], Env, Probe);
      if (!C.IsNull() && C.Kind != vkBoolean)
        Fail(std::string("if() wants a Boolean condition, not ") + KindName(C.Kind));
      // Both branches are checked when probing, so a type error in either shows at once.
      if (Probe) ProbeUntaken(*N.Args[C.Bool ? 2 : 1], Env);
      return Evaluate(*N.Args[C.Bool ? 1 : 2], Env, Probe);
    }
    case TNodeKind::Function: {
      std::vector<TQRValue> Args;
      // Arguments are evaluated before the call, which is why if() has a node kind of its own.
      for (const auto& A : N.Args) Args.push_back(Evaluate(*A, Env, Probe));
      return CallFunction(N.Name, Args, LocaleOf(Env));
    }
    case TNodeKind::Aggregate: {
      // Reads the totals that Accumulate() gathered; the argument is not evaluated here.
      if (!Probe) return AggregateValue(N);
      // A probe folds just the current record into a scratch node, which checks the argument's
      // type and gives a result of a likely kind without touching the real totals. The resized
      // Args hold null pointers; Fold() looks only at whether there are any.
      TNode One;
      One.Name = N.Name;
      One.Args.resize(N.Args.size());
      Fold(One, N.Args.empty() ? TQRValue() : Evaluate(*N.Args[0], Env, Probe));
      return AggregateValue(One);
    }
  }
  return {};
}

// Visits a node before its operands, in the order they were written.
template <typename Proc>
void ForEachNode(TNode& N, const Proc& P) {
  P(N);
  for (auto& A : N.Args) ForEachNode(*A, P);
}

}  // namespace

// ---------------------------------------------------------------------------
// TQRExpression

TQRExpression::TQRExpression(const std::string& Text) : FText(Text) {
  // A syntax error throws from the parser, so no half-built expression comes into being.
  TParser Parser(Text);
  FRoot = Parser.ParseAll();
  FUsesPageCount = Parser.UsesPageCount;
  FUsesToday = Parser.UsesToday;
  FHasAggregates = Parser.HasAggregates;
}

// Defined here because TNode is complete only in this file, and destroying the tree needs its full
// definition.
TQRExpression::~TQRExpression() = default;

void TQRExpression::Bind(const std::function<TDataSet*(const std::string&)>& Resolve) {
  ForEachNode(*FRoot, [&](TNode& N) {
    if (N.Kind != TNodeKind::Field) return;
    // Resolve gets an empty name for an unqualified field and must return a dataset, since the
    // result is used at once. The pointer is kept but not owned, so the dataset must outlive later
    // evaluations or the expression must be bound again.
    N.DataSet = Resolve(N.DataSetName);
    if (!N.DataSet->Active()) N.DataSet->Open();
    if (!N.DataSet->FindField(N.Name))
      Fail("'" + N.Name + "' is not a field of " +
           (N.DataSet->Name().empty() ? N.DataSet->ClassName() : N.DataSet->Name()));
  });
}

TQRValue TQRExpression::Evaluate(const TQRExprEnv& Env, bool Probe) const {
  return ::Evaluate(*FRoot, Env, Probe);
}

// Call once for each record that should count, while the datasets stand on it; calling twice on a
// record counts it twice. The parser refuses nested aggregates, so an argument never depends on
// another running total.
void TQRExpression::Accumulate(const TQRExprEnv& Env) {
  ForEachNode(*FRoot, [&](TNode& N) {
    if (N.Kind == TNodeKind::Aggregate)
      Fold(N, N.Args.empty() ? TQRValue() : ::Evaluate(*N.Args[0], Env, false));
  });
}

// Clears the running state so that a new group of records starts from nothing. Constants and field
// bindings stay, so neither parsing nor Bind() has to be repeated.
void TQRExpression::Reset() {
  ForEachNode(*FRoot, [](TNode& N) {
    N.Count = 0;
    N.IntegerSum = 0;
    N.Sum = 0;
    N.AllIntegers = true;
    N.Extreme = {};
  });
}
