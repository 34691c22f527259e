// A WebDriver client over plain HTTP (W3C protocol), enough to drive Blanko's
// web view through WebKitWebDriver.
export class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? status}: ${value?.message ?? ""}`);
    this.error = value?.error;
  }
}

async function request(url, method, body, { timeout } = {}) {
  const response = await fetch(url, {
    method,
    signal: timeout ? AbortSignal.timeout(timeout) : undefined,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json().catch(() => ({}));
  if (!response.ok) throw new WebDriverError(response.status, answer.value);
  return answer.value;
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, capabilities, { timeout } = {}) {
    const value = await request(`${base}/session`, "POST", {
      capabilities: { alwaysMatch: capabilities },
    }, { timeout });
    return new Session(base, value.sessionId);
  }

  command(method, path, body) {
    return request(`${this.base}/session/${this.id}${path}`, method, body);
  }

  // Runs a function body in the page; `arguments` are the given args.
  execute(script, args = []) {
    return this.command("POST", "/execute/sync", { script, args });
  }

  // Runs a function body whose last argument is the callback that ends it.
  executeAsync(script, args = []) {
    return this.command("POST", "/execute/async", { script, args });
  }

  setScriptTimeout(milliseconds) {
    return this.command("POST", "/timeouts", { script: milliseconds });
  }

  navigate(url) { return this.command("POST", "/url", { url }); }
  url() { return this.command("GET", "/url"); }
  windowRect() { return this.command("GET", "/window/rect"); }
  title() { return this.command("GET", "/title"); }
  delete() { return this.command("DELETE", ""); }
}

export { request };
