// A small question dialog in the page's own style (instead of prompt()).

export function askText(title, label, value = "", multiline = false) {
  const dialog = document.getElementById("ask-dialog");
  document.getElementById("ask-title").textContent = title;
  document.getElementById("ask-label").textContent = label;
  const old = document.getElementById("ask-input");
  const input = document.createElement(multiline ? "textarea" : "input");
  input.id = "ask-input";
  input.autocomplete = "off";
  if (multiline) input.rows = 8;
  input.value = value;
  old.replaceWith(input);
  return new Promise((resolve) => {
    dialog.returnValue = "";
    dialog.addEventListener(
      "close",
      () => resolve(dialog.returnValue === "ok" ? input.value : null),
      { once: true },
    );
    dialog.showModal();
    input.focus();
    if (!multiline) input.select();
  });
}
