// Plays the page side of the macOS web view for the three user scripts:
// node user_scripts_page.js <folder holding script0.js ... script2.js and when.txt>
// A stand-in document and window with WebKit's message channel
// (webkit.messageHandlers.callback.postMessage), a virtual clock for
// setTimeout, and the load event. The scripts run as WebKit injects them:
// those for document start before the page's own script, those for document
// end after it, then the load event fires. Prints what was posted and when.
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const dir = process.argv[2];
const when = fs.readFileSync(path.join(dir, 'when.txt'), 'utf8').trim().split('\n');
const scripts = [0, 1, 2].map((i) => fs.readFileSync(path.join(dir, `script${i}.js`), 'utf8'));

let now = 0;
let loadedAt = null;
const timers = [];
const listeners = {};
const head = { children: [], appendChild(el) { this.children.push(el); } };
const out = [];

const context = {
  webkit: {
    messageHandlers: {
      callback: {
        postMessage(m) {
          const at = loadedAt === null ? 'before load' : `at ${now - loadedAt} ms after load`;
          out.push(`posted ${context.__byPage ? 'by the page' : at}: ${JSON.stringify(m)}`);
        },
      },
    },
  },
  console: { log: (...a) => out.push(`console ${a.join(' ')}`) },
  setTimeout: (fn, ms) => timers.push({ at: now + ms, fn }),
  document: {
    createElement: (tag) => ({ tagName: tag }),
    getElementsByTagName: (tag) => (tag === 'head' ? [head] : []),
  },
  __byPage: false,
};
context.window = {
  addEventListener: (type, fn) => { (listeners[type] = listeners[type] || []).push(fn); },
};
vm.createContext(context);

const run = (i) => vm.runInContext(scripts[i], context, { filename: `script${i}.js` });
[0, 1, 2].filter((i) => when[i] === 'start').forEach(run);
// The page's own bridge posts through the injected function.
context.__byPage = true;
vm.runInContext("IPlugSendMsg({msg: 'SPVFUI', paramIdx: 3, value: 0.5});", context);
context.__byPage = false;
[0, 1, 2].filter((i) => when[i] === 'end').forEach(run);

loadedAt = now;
(listeners.load || []).forEach((fn) => fn());
while (timers.length) {
  timers.sort((a, b) => a.at - b.at);
  const t = timers.shift();
  now = t.at;
  t.fn();
}
for (const el of head.children) out.push(`head meta ${el.name}: ${el.content}`);
// The page's message was posted before the load: print it after the timed one
// so the order of the output does not depend on when the page ran.
const byPage = out.filter((l) => l.startsWith('posted by the page'));
const rest = out.filter((l) => !l.startsWith('posted by the page') && !l.startsWith('head'));
const heads = out.filter((l) => l.startsWith('head'));
process.stdout.write([...rest, ...byPage, ...heads].join('\n') + '\n');
