// The assembler's worker: one run at a time, off the page's thread. The page cancels a run
// in flight by ending this worker and starting another (a worker busy in a run reads no
// message, and memory shared with the page would need cross-origin isolation, which a
// plain static host does not give).
/* global importScripts, createKavrell */
importScripts('kavrell-web.js');

let kavrell = null;
const waiting = [];

function answer(message) {
  const { id, kind, request } = message;
  try {
    const result = kind === 'disassemble' ? kavrell.disassemble(request) : kavrell.assemble(request);
    const transfer = result.outputs ? Object.values(result.outputs).map((bytes) => bytes.buffer) : [];
    self.postMessage({ id, result }, transfer);
  } catch (error) {
    self.postMessage({ id, error: String(error) });
  }
}

self.onmessage = (event) => {
  const message = event.data;
  if (message.kind === 'init') {
    // The page compiled the module once; every new worker instantiates it.
    createKavrell({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(message.module, imports).then((instance) => receive(instance));
        return {};
      },
    }).then((module) => {
      kavrell = module;
      self.postMessage({ kind: 'ready' });
      for (const m of waiting.splice(0)) answer(m);
    });
    return;
  }
  if (kavrell) answer(message);
  else waiting.push(message);
};
