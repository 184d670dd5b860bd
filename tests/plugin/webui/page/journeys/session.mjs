// One editor session of the user journeys: the page host (the real plug-in)
// on one side, the editor page in Chromium on the other, joined by the relay.
// Each session has its own host process and browser context; a settings
// folder given to it outlives it, so a journey can restart the host on it.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import {
  PAGE_URL, chooserShows, colourTools, dialogHidden, dialogShown, launchBrowser, openPage, repoRoot, samfuiText,
} from '../harness.mjs';
export { chooserShows, colourTools, dialogHidden, dialogShown };
import { PageHostRelay, kPageUrl } from '../../../../../tools/pagehost/relay.mjs';

// One Chromium for the tests of a file: `shared.browser` once they run.
export function useBrowser() {
  const shared = {};
  before(async () => {
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
  });
  return shared;
}
export const fixtures = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures');
const kHostExe = process.env.VZ_PAGEHOST_EXE || path.join(repoRoot, 'build/default/tools/vz2-pagehost');

// A fresh folder, removed when the test program ends.
const madeFolders = [];
process.on('exit', () => {
  for (const folder of madeFolders) fs.rmSync(folder, { recursive: true, force: true });
});
export function makeTempFolder(prefix = 'vz-journey-') {
  const folder = fs.mkdtempSync(path.join(process.env.TMPDIR || os.tmpdir(), prefix));
  madeFolders.push(folder);
  return folder;
}

// The text of a SAMFUI object.
export const postText = samfuiText;

export function isTagged(tag, text) {
  return (m) => m && m.msg === 'SAMFUI' && m.msgTag === tag && (text === undefined || postText(m) === text);
}

// Opens the editor: starts the host on `settingsFolder`, loads the page it
// sends, and waits until the page has asked for its data (JSREADY, 13, 16)
// and shows the headphone list.
export async function openSession(browser, { settingsFolder, cwd, colorScheme = 'light', viewport } = {}) {
  if (kPageUrl !== PAGE_URL) throw new Error('the relay and the harness serve the page at different addresses');
  const relay = await PageHostRelay.start({ exe: kHostExe, settingsFolder, cwd });
  const html = await relay.pageHtml();
  const view = await openPage(browser, { html, colorScheme, viewport, onPost: (text) => relay.post(text) });
  const { page } = view;
  const alerts = [];
  page.on('dialog', (dialog) => {
    alerts.push(dialog.message());
    dialog.accept().catch(() => {});
  });
  await relay.attach(page);
  await relay.waitForPost(isTagged(16));
  await page.waitForFunction(() => document.getElementById('headphoneBrand').options.length > 1);
  await relay.settled();
  return {
    relay,
    page,
    alerts,
    // Requests that tried to leave the page.
    leavingRequests: () => view.leavingRequests(),
    // Every message the page posted so far has reached the relay.
    flushPosts: () => view.settle(),
    // Keeps a picture of the page as a test artefact.
    screenshot: (name) => view.screenshot(`journey-${name}`),
    async close() {
      await view.close();
      const exit = await relay.quit();
      if (exit.code !== 0) throw new Error('the page host ended with ' + JSON.stringify(exit));
    },
  };
}

// Waits until the plug-in has answered everything the page posted so far
// (and run one idle tick after it), and the page has run every script the
// plug-in sent.
export async function settle(session) {
  await session.flushPosts();
  await session.relay.sync();
}

// Chooses a headphone the way a user does: the field opens the dialog,
// brand and model are picked from the lists, Ok closes it.
export function chooseHeadphone(page, brand, model) {
  return chooseModel(page, 'headphone', brand, model);
}

// The same with the speaker field (in the room section, which is open).
export function chooseSpeaker(page, brand, model) {
  return chooseModel(page, 'speaker', brand, model);
}

async function chooseModel(page, kind, brand, model) {
  await page.click(`#${kind}s`);
  await dialogShown(page, `${kind}sModal`);
  await page.selectOption(`#${kind}Brand`, { label: brand });
  await page.selectOption(`#${kind}Model`, { label: model });
  await page.click(`#${kind}ModalOk`);
  await dialogHidden(page, `${kind}sModal`);
}

// The chart's y values as the page holds them.
export function chartValues(page) {
  return page.evaluate(() => document.headphonesChart.data.datasets[0].data.map((p) => p.y));
}

// Every file and folder below `root`, as relative paths, except below `skip`.
export function listTree(root, skip) {
  const out = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (skip && full === skip) continue;
      out.push(path.relative(root, full));
      if (entry.isDirectory()) walk(full);
    }
  };
  walk(root);
  return out.sort();
}

export function readJson(file) {
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}
