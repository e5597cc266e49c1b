// Types a query into the page's search field key by key and times each key from its input event
// to the second animation frame after it (the first runs before the browser paints the results).
// Self-contained: it runs in the page, handed over as text (Playwright's evaluate, or a script
// the WebKit benchmark puts into the page).
export async function typeAndTime(query: string): Promise<number[]> {
  const input = document.querySelector('input[type=search]') as HTMLInputElement;
  const frame = () => new Promise((done) => requestAnimationFrame(() => done(null)));
  const times: number[] = [];
  for (let i = 1; i <= query.length; i++) {
    const t0 = performance.now();
    input.value = query.slice(0, i);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await frame();
    await frame();
    times.push(performance.now() - t0);
  }
  return times;
}

export const typedQuery = 'bass wobble';
