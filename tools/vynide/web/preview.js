// Preview: the report printed by the same engine as vynreport, page by page
// as PNG at screen resolution, with the PDF to download.

import { swapImage } from "./images.js";

const $ = (id) => document.getElementById(id);

export class Preview {
  constructor(app) {
    this.app = app;
    this.dialog = $("preview-dialog");
    this.report = null;
    this.pages = 0;
    this.page = 1;
    $("pv-first").addEventListener("click", () => this.show(1));
    $("pv-prev").addEventListener("click", () => this.show(this.page - 1));
    $("pv-next").addEventListener("click", () => this.show(this.page + 1));
    $("pv-last").addEventListener("click", () => this.show(this.pages));
    this.dialog.addEventListener("keydown", (e) => {
      if (e.key === "ArrowRight" || e.key === "PageDown") this.show(this.page + 1);
      else if (e.key === "ArrowLeft" || e.key === "PageUp") this.show(this.page - 1);
    });
  }

  async open(report = this.app.state.session.reports[0]) {
    const api = this.app.api;
    this.dialog.showModal();
    $("pv-report").textContent = report;
    $("pv-pages").textContent = "printing…";
    try {
      const answer = await api.get("/api/preview", { report });
      this.report = answer.report;
      this.pages = answer.pages;
      $("pv-pdf").href = api.url("/api/preview.pdf", { report: this.report });
      await this.show(1);
    } catch (e) {
      this.dialog.close();
      this.app.report(e);
    }
  }

  async show(n) {
    if (!this.pages) return;
    this.page = Math.max(1, Math.min(this.pages, n));
    const api = this.app.api;
    const url = api.imageUrl("/api/preview/page", { report: this.report, n: this.page, dpi: 96 });
    const image = await swapImage($("pv-image"), url);
    image.dataset.page = String(this.page);
    $("pv-pages").textContent = `Page ${this.page} of ${this.pages}`;
    $("pv-first").disabled = $("pv-prev").disabled = this.page === 1;
    $("pv-last").disabled = $("pv-next").disabled = this.page === this.pages;
  }
}
