// The scripts the Windows web view injects into every document, run in
// Chromium with window.chrome.webview.postMessage stubbed (it records each
// posted value as its JSON form, as the runtime hands it to the plug-in):
// - they are read from IPlug/platform/windows/WebViewPageScripts.h, four of
//   them, the first defining IPlugSendMsg on the web view's channel;
// - a key outside a text field posts SKPFUI down and up with its code, text
//   and modifier flags, and never kp32;
// - the space key outside a text field posts kp32 once and no SKPFUI down,
//   then SKPFUI up, on the page, a button, a check box and a slider;
// - typing (space too) in a text-like input, a number field, a search field,
//   a text area, a list box or editable content posts nothing;
// - on the editor page itself, after a full opening, the space key posts
//   kp32 once and the page's own messages are untouched.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, openPage, repoRoot } from '../../../../plugin/webui/page/harness.mjs';

// The string literals of kDocumentCreated, adjacent ones joined as C++ does.
function injectedScripts() {
  const header = fs.readFileSync(path.join(repoRoot, 'IPlug/platform/windows/WebViewPageScripts.h'), 'utf8');
  const start = header.indexOf('kDocumentCreated[kCount] = {');
  const end = header.indexOf('\n};', start);
  assert.ok(start > 0 && end > start, 'kDocumentCreated not found');
  const scripts = [];
  let current = null;
  for (const m of header.slice(start, end).matchAll(/"((?:[^"\\]|\\.)*)"|,/g)) {
    if (m[0] === ',') {
      if (current !== null) scripts.push(current);
      current = null;
    } else {
      current = (current || '') + JSON.parse(`"${m[1]}"`);
    }
  }
  if (current !== null) scripts.push(current);
  return scripts;
}

// Records what the page posts through the web view's channel, as JSON.
const kWebViewStub = `window.chrome = window.chrome || {};
window.chrome.webview = { postMessage: (m) => window.__vzRecv(JSON.stringify(m)) };`;

const kFieldsPage = `<!DOCTYPE html><html><body>
<button id="button">b</button>
<input id="check" type="checkbox">
<input id="range" type="range">
<input id="text">
<input id="typed" type="text">
<input id="number" type="number">
<input id="search" type="search">
<input id="email" type="email">
<textarea id="area"></textarea>
<select id="list"><option>one</option><option>two</option></select>
<div id="editable" contenteditable="true">x</div>
</body></html>`;

let browser;
let scripts;
before(async () => {
  scripts = injectedScripts();
  browser = await launchBrowser();
});
after(async () => { await browser.close(); });

function skpfui(keyCode, utf8, isUp, flags = {}) {
  return { msg: 'SKPFUI', keyCode, utf8, S: !!flags.S, C: !!flags.C, A: !!flags.A, isUp };
}

// Runs `check` on a fresh page of fields with the scripts injected; the page
// must raise no error meanwhile.
async function onFields(check) {
  const s = await openPage(browser, { html: kFieldsPage, initScripts: [kWebViewStub, ...scripts] });
  try {
    await check(s);
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
}

// Focuses `id` (or nothing: the page itself), presses `key`, returns what
// was posted.
async function press(s, id, key) {
  await s.clearPosted();
  if (id) await s.page.focus(`#${id}`);
  else await s.page.evaluate(() => document.activeElement && document.activeElement.blur());
  await s.page.keyboard.press(key);
  return s.posted();
}

test('four scripts, the first the web view channel', () => {
  assert.equal(scripts.length, 4);
  assert.equal(scripts[0], 'function IPlugSendMsg(m) {window.chrome.webview.postMessage(m)};');
});

test('a key outside text fields posts SKPFUI down and up, never kp32', () =>
  onFields(async (s) => {
    assert.deepEqual(await press(s, null, 'KeyA'), [skpfui(65, 'a', false), skpfui(65, 'a', true)]);
    assert.deepEqual(await press(s, 'button', 'Digit4'), [skpfui(52, '4', false), skpfui(52, '4', true)]);
    const shifted = await press(s, null, 'Shift+KeyA');
    assert.deepEqual(shifted, [
      skpfui(16, 'Shift', false, { S: true }),
      skpfui(65, 'A', false, { S: true }),
      skpfui(65, 'A', true, { S: true }),
      skpfui(16, 'Shift', true),
    ]);
    assert.deepEqual(await press(s, null, 'Control+ArrowLeft'), [
      skpfui(17, 'Control', false, { C: true }),
      skpfui(37, 'ArrowLeft', false, { C: true }),
      skpfui(37, 'ArrowLeft', true, { C: true }),
      skpfui(17, 'Control', true),
    ]);
  }));

test('the space key outside text fields posts kp32 once', () =>
  onFields(async (s) => {
    for (const id of [null, 'button', 'check', 'range']) {
      assert.deepEqual(await press(s, id, 'Space'), ['kp32', skpfui(32, ' ', true)], `focus ${id || 'page'}`);
    }
  }));

test('typing in a text field posts nothing', () =>
  onFields(async (s) => {
    for (const id of ['text', 'typed', 'number', 'search', 'email', 'area', 'list', 'editable']) {
      await s.clearPosted();
      await s.page.focus(`#${id}`);
      await s.page.keyboard.type('a 1');
      await s.page.keyboard.press('Space');
      await s.page.keyboard.press('Backspace');
      assert.deepEqual(await s.posted(), [], `field ${id}`);
    }
  }));

test('on the editor page the space key posts kp32 once', async () => {
  const s = await openPage(browser, { initScripts: [kWebViewStub, ...scripts] });
  try {
    await s.feedOpening();
    await s.clearPosted();
    await s.page.evaluate(() => document.activeElement && document.activeElement.blur());
    await s.page.keyboard.press('Space');
    const posted = await s.posted();
    assert.equal(posted.filter((m) => m === 'kp32').length, 1);
    assert.equal(posted.filter((m) => m.msg === 'SKPFUI' && !m.isUp).length, 0);
    assert.deepEqual(s.pageErrors, []);
    assert.deepEqual(s.leavingRequests(), []);
  } finally {
    await s.close();
  }
});
