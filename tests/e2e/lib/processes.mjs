// Child processes of a test run: started without a shell, ended by their own
// id when the run is over, and waited for.
import { spawn } from "node:child_process";
import { once } from "node:events";
import net from "node:net";

// Every child still running, so that none outlives the test process even
// when it ends early (an uncaught error, a signal).
const running = new Set();
process.on("exit", () => {
  for (const child of running) {
    try { process.kill(-child.pid, "SIGKILL"); } catch { /* already gone */ }
  }
});
for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => process.exit(128 + (signal === "SIGINT" ? 2 : 15)));
}

// Starts a program; its output is kept so a failing test can show it.
export function startProcess(program, args, options = {}) {
  const child = spawn(program, args, {
    stdio: options.stdio ?? ["ignore", "pipe", "pipe"],
    env: options.env ?? process.env,
    detached: true, // its own process group, so its children end with it
  });
  child.output = "";
  child.stdout?.on("data", (chunk) => { child.output += chunk; });
  child.stderr?.on("data", (chunk) => { child.output += chunk; });
  child.exited = once(child, "exit");
  running.add(child);
  child.on("exit", () => running.delete(child));
  return child;
}

// Ends the process group of a child that this run started, then waits for it.
export async function stopProcess(child, signal = "SIGTERM") {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, signal);
  } catch {
    return;
  }
  const timer = setTimeout(() => {
    try { process.kill(-child.pid, "SIGKILL"); } catch { /* already gone */ }
  }, 5000);
  await child.exited;
  clearTimeout(timer);
}

// A TCP port that was free a moment ago, chosen by the system.
export async function freePort() {
  const server = net.createServer();
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address();
  server.close();
  await once(server, "close");
  return port;
}

export const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// Polls `probe` until it gives a truthy value or the time is up.
export async function waitFor(probe, { timeout = 15000, interval = 100, what = "condition" } = {}) {
  const deadline = Date.now() + timeout;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ""}`);
}
