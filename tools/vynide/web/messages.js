// The message area at the bottom: the server's errors, what an operation
// said, and notices such as a change made in another tab.

const MaxMessages = 30;

export class Messages {
  constructor(element) {
    this.element = element;
  }

  // kind: "error", "warn", "ok" or "info".
  show(text, kind = "info") {
    const line = document.createElement("div");
    line.className = "message " + kind;
    line.dataset.kind = kind;
    const time = document.createElement("span");
    time.className = "time";
    time.textContent = new Date().toLocaleTimeString([], { hour12: false });
    const body = document.createElement("span");
    body.className = "text";
    body.textContent = text;
    const dismiss = document.createElement("button");
    dismiss.className = "dismiss";
    dismiss.title = "Dismiss";
    dismiss.textContent = "✕";
    dismiss.addEventListener("click", () => line.remove());
    line.append(time, body, dismiss);
    this.element.prepend(line);
    while (this.element.children.length > MaxMessages) this.element.lastChild.remove();
  }

  error(text) { this.show(text, "error"); }
  warn(text) { this.show(text, "warn"); }
  ok(text) { this.show(text, "ok"); }
}
