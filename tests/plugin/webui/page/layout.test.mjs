// The page's layout after a full opening, light and dark, at 800 x 600 and
// 1600 x 1200, with either section open:
// - no scroll bars, and every control, field, list, button and logo of the
//   open section and the footer lies whole inside the view;
// - at twice the width every rem-based size doubles;
// - a section's body fills the height left by the headers and the footer.
// Screenshots of each case are kept in the artefacts folder
// (layout-<mode>-<width>x<height>-<section>.png).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const kHeadphoneElements = [
  '#headphone-correction-on-off', '#headphones', '#editCustomHeadphoneBtn', '#addCustomHeadphoneBtn',
  '#setDefaultHeadphoneBtn', '#fader-correction', '#fader-correction-val', '#chart-container',
];
const kRoomElements = [
  '#room-simulation-on-off', '#roomPresetSelect', '#saveRoomPresetBtn', '#setDefaultRoomPresetBtn',
  '#fader-ambience', '#fader-ambience-val', '#knob-spk-pos', '#knob-spk-pos-val', '#knob-lst-pos',
  '#knob-lst-pos-val', '#room-area', '#speakers', '#room-size-select', '#room-simulation-type-select',
];
const kFooterElements = ['footer .product-logo', 'footer .maker-logo'];

async function layoutFacts(s, selectors) {
  return s.page.evaluate((list) => {
    const root = document.documentElement;
    const out = {
      scroll: [root.scrollWidth, root.scrollHeight, root.clientWidth, root.clientHeight,
        document.body.scrollHeight, document.body.clientHeight],
      cut: [],
    };
    for (const sel of list) {
      const el = document.querySelector(sel);
      if (!el) { out.cut.push(`${sel}: missing`); continue; }
      const r = el.getBoundingClientRect();
      if (r.width <= 0 || r.height <= 0 || r.left < -0.5 || r.top < -0.5 ||
          r.right > root.clientWidth + 0.5 || r.bottom > root.clientHeight + 0.5) {
        out.cut.push(`${sel}: ${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.width)}x${Math.round(r.height)}`);
      }
    }
    return out;
  }, selectors);
}

for (const mode of ['light', 'dark']) {
  for (const [width, height] of [[800, 600], [1600, 1200]]) {
    test(`${mode} ${width}x${height}: fits without scroll bars`, async () => {
      const s = await openPage(browser, { viewport: { width, height }, colorScheme: mode });
      try {
        await s.feedOpening();
        await s.page.evaluate(async () => { await document.fonts.ready; });
        assert.equal(await s.page.getAttribute('html', 'data-bs-theme'), mode);

        const headphones = await layoutFacts(s, [...kHeadphoneElements, ...kFooterElements]);
        await s.screenshot(`layout-${mode}-${width}x${height}-headphones`);
        const [sw, sh, cw, ch, bsh, bch] = headphones.scroll;
        assert.ok(sw <= cw && sh <= ch && bsh <= bch, `scrolls: ${headphones.scroll}`);
        assert.deepEqual(headphones.cut, []);

        await s.page.click('#headingRoom .accordion-button');
        await s.page.waitForFunction(() =>
          document.querySelector('#collapseRoom.show') && !document.querySelector('.collapsing'));
        const room = await layoutFacts(s, [...kRoomElements, ...kFooterElements]);
        await s.screenshot(`layout-${mode}-${width}x${height}-room`);
        assert.ok(room.scroll[0] <= room.scroll[2] && room.scroll[1] <= room.scroll[3], `scrolls: ${room.scroll}`);
        assert.deepEqual(room.cut, []);

        // The open section reaches down to the footer.
        const gap = await s.page.evaluate(() => {
          const item = document.getElementById('collapseRoom').closest('.accordion-item').getBoundingClientRect();
          return document.querySelector('footer').getBoundingClientRect().top - item.bottom;
        });
        assert.ok(gap >= 0 && gap < 0.05 * height, `gap above the footer: ${gap}`);
        assert.deepEqual(s.pageErrors, []);
      } finally {
        await s.close();
      }
    });
  }
}

test('rem-based sizes double at twice the width', async () => {
  const sizes = [];
  for (const width of [800, 1600]) {
    const s = await openPage(browser, { viewport: { width, height: width * 0.75 } });
    try {
      sizes.push(await s.page.evaluate(() => [
        parseFloat(getComputedStyle(document.documentElement).fontSize),
        document.getElementById('fader-correction').offsetWidth,
        parseFloat(getComputedStyle(document.querySelector('#headingHeadphones .accordion-button')).paddingLeft),
      ]));
    } finally {
      await s.close();
    }
  }
  assert.equal(sizes[0][0], 14);
  sizes[0].forEach((v, i) => assert.ok(Math.abs(sizes[1][i] - 2 * v) <= 1, `${sizes[0]} -> ${sizes[1]}`));
});
