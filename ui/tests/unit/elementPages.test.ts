import { describe, expect, test } from 'vitest';
import { generateLibrary, handmadeLibrary, libraryElementsJson, libraryJson, libraryPacksJson } from '../../fixtures/library';
import { ArrivingElements, hasElements, packsForPage, readElementPage } from '../../src/elementPages';
import { buildIndex, readLibrary, searchText, type Library, type LibraryIndex } from '../../src/library';

/** The packs feed's index and every page of `packsPerPage` packs, as the page reads them. */
function pagesOf(library: Library, packsPerPage: number) {
  const feed = readLibrary(JSON.parse(libraryPacksJson(library)));
  const pages = [];
  for (let from = 0; from < library.packs.length; from += packsPerPage)
    pages.push(readElementPage(JSON.parse(libraryElementsJson(library, from, packsPerPage, 3)))!);
  return { feed, base: buildIndex(feed), pages };
}

const layout = (index: LibraryIndex) => ({
  packs: index.packs.map((p) => [p.index, p.pack.id, p.first, p.count, p.text]),
  elements: index.elements.map((e) => [e.id, e.pack.id, e.element]),
});

describe('elements in pages', () => {
  test('every page merged gives the index of the whole document, whatever the page size', () => {
    // Packs that arrive out of name order (the generated names are not sorted), an empty pack.
    const library = generateLibrary({ packs: 23, elementsPerPack: 4 });
    library.packs[5].elements = [];
    const whole = buildIndex(readLibrary(JSON.parse(libraryJson(library))));
    for (const size of [1, 4, 23]) {
      const { base, pages } = pagesOf(library, size);
      const arriving = new ArrivingElements(base);
      for (const page of pages) expect(arriving.add(page.packs)).toBe(true);
      expect(arriving.complete).toBe(true);
      const index = arriving.index();
      expect(layout(index)).toEqual(layout(whole));
      expect(index.packs.every((p) => hasElements(p.pack))).toBe(true);
      // Renders are the very objects the page's JSON held, for playElement to hand back.
      const drums = index.elements.find((e) => Object.keys(e.element.renders).length > 0)!;
      expect(drums.element.renders).toEqual(library.packs.find((p) => p.id === drums.pack.id)!.elements.find((e) => e.name === drums.element.name)!.renders);
    }
  });

  test('while pages arrive, elements keep their ids, the packs still to come keep their counts, search sees what is here', () => {
    const library = handmadeLibrary();
    const { base, pages } = pagesOf(library, 1);
    const arriving = new ArrivingElements(base);
    arriving.add(pages[1].packs);
    const first = arriving.index();
    const drive = first.packs.find((p) => p.pack.id === library.packs[1].id)!;
    expect(hasElements(drive.pack)).toBe(true);
    expect(first.packs.filter((p) => !hasElements(p.pack)).map((p) => p.pack.elementCount).sort()).toEqual(
      library.packs.filter((_, i) => i !== 1).map((p) => p.elements.length).sort()
    );
    const ids = first.elements.map((e) => [e.id, e.element.name]);
    searchText(first.elements[0]);

    arriving.add(pages[0].packs);
    const second = arriving.index();
    expect(second.elements.slice(0, ids.length).map((e) => [e.id, e.element.name])).toEqual(ids);
    expect(second.elements[0]).toBe(first.elements[0]);
    expect(arriving.packsArrived).toBe(2);
    expect(arriving.complete).toBe(false);
  });

  test('a page from a changed library is refused whole: unknown pack, a pack twice, another element count', () => {
    const library = handmadeLibrary();
    const { base, pages } = pagesOf(library, 3);
    const page = pages[0].packs;
    const refused = [
      [{ id: 'Unknown_120_1_0', elements: [] }],
      [page[1], page[1]],
      [{ ...page[1], elements: page[1].elements.slice(1) }],
      [page[0], { id: 'Unknown_120_1_0', elements: [] }],
    ];
    for (const packs of refused) {
      const arriving = new ArrivingElements(base);
      expect(arriving.add(packs)).toBe(false);
      expect(arriving.index().elements).toHaveLength(0);
      expect(arriving.packsArrived).toBe(0);
    }
    const arriving = new ArrivingElements(base);
    expect(arriving.add(page)).toBe(true);
    expect(arriving.add([page[0]])).toBe(false);
  });

  test('pages are whole packs of about the elements asked for, within the plug-in limit', () => {
    const packs = readLibrary(JSON.parse(libraryPacksJson(generateLibrary({ packs: 10, elementsPerPack: 3 })))).packs;
    expect(packsForPage(packs, 0, 7)).toBe(3); // 9 elements: the pack that passes the mark is whole
    expect(packsForPage(packs, 8, 7)).toBe(2); // the last, partial page
    expect(packsForPage(packs, 0, 1)).toBe(1);
    expect(packsForPage(packs, 0, 1e9)).toBe(10);
    const many = Array.from({ length: 1500 }, () => ({ ...packs[0], elementCount: 0 }));
    expect(packsForPage(many, 0, 10)).toBe(1000);
  });

  test('a page the plug-in did not write reads as none', () => {
    for (const json of [null, 5, {}, { revision: -1, from: 0, packCount: 1, packs: [] }, { revision: 1, from: 0, packCount: 1 }, { revision: 1.5, from: 0, packCount: 1, packs: [] }])
      expect(readElementPage(json)).toBeNull();
    expect(readElementPage({ revision: 2, from: 0, packCount: 1, packs: [{ id: 'A_120_1_0', elements: [{ name: 'E', renders: { 120: '/a.ogg' } }] }] })).toMatchObject({
      revision: 2,
      packs: [{ id: 'A_120_1_0', elements: [{ name: 'E', renders: { 120: '/a.ogg' } }] }],
    });
  });
});
