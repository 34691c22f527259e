// A private X display for one test process: Xvfb picks a free display number
// itself (-displayfd) and tells it through a pipe.
import { startProcess, stopProcess } from "./processes.mjs";

export async function startDisplay({ width = 1600, height = 1000 } = {}) {
  const server = startProcess("Xvfb", [
    "-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp",
  ], { stdio: ["ignore", "ignore", "pipe", "pipe"] });
  const number = await new Promise((resolve, reject) => {
    let text = "";
    server.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.trim());
    });
    server.on("exit", (code) => reject(new Error(`Xvfb ended (${code}): ${server.output}`)));
  });
  return {
    name: `:${number}`,
    async stop() { await stopProcess(server); },
  };
}
