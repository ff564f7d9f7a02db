// The server's HTTP/JSON API. Every change carries the version the page
// last saw; the server refuses a stale one, so two tabs never overwrite each
// other silently. The session token travels in the HttpOnly cookie that the
// first load set, so nothing here handles it.

export class ApiError extends Error {
  constructor(code, message, version) {
    super(message);
    this.code = code;
    this.version = version;
  }
}

export class Api {
  constructor() {
    this.version = 0;
    this.pending = 0;  // changes posted and not yet answered
  }

  async get(path, params = {}) {
    return this.#answer(await fetch(this.url(path, params), { cache: "no-store" }));
  }

  // Posts body with the current version; resolves to the answer's JSON.
  async post(path, body = {}) {
    this.pending++;
    try {
      const response = await fetch(path, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ ...body, version: this.version }),
      });
      return await this.#answer(response);
    } finally {
      this.pending--;
    }
  }

  // A URL with its query; images get the version so the browser never shows
  // an old picture from its cache.
  url(path, params = {}) {
    const query = new URLSearchParams();
    for (const [key, value] of Object.entries(params))
      if (value !== undefined && value !== null) query.set(key, String(value));
    const text = query.toString();
    return text ? `${path}?${text}` : path;
  }

  imageUrl(path, params = {}) {
    return this.url(path, { ...params, v: this.version });
  }

  async #answer(response) {
    let data = null;
    const type = response.headers.get("Content-Type") || "";
    if (type.includes("json")) data = await response.json().catch(() => null);
    if (!response.ok) {
      const error = data && data.error;
      throw new ApiError(
        error ? error.code : "http_" + response.status,
        error ? error.message : `The server answered ${response.status} ${response.statusText}`,
        error ? error.version : undefined,
      );
    }
    if (data && typeof data.version === "number") this.version = data.version;
    return data;
  }
}
