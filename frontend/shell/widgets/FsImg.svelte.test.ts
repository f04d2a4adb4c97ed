import { flushSync, mount, unmount } from 'svelte';
import { afterEach, expect, it } from 'vitest';
import { resetAssetAccess, setAssetAccess } from './asset-access';
import FsImg from './FsImg.svelte';

afterEach(() => {
	resetAssetAccess();
	document.body.innerHTML = '';
});

it('says "Image not found" when the reference is cleared while the old one still resolves', () => {
	setAssetAccess({ loadAssetUrl: () => new Promise(() => {}) });
	const props = $state({ src: 'image-1-tree.png', showLoading: true });
	const component = mount(FsImg, { target: document.body, props });
	flushSync();
	expect(document.body.querySelector('[aria-label="Loading image"]')).not.toBeNull();

	props.src = '';
	flushSync();
	expect(document.body.querySelector('[aria-label="Loading image"]')).toBeNull();
	expect(document.body.textContent).toContain('Image not found');
	unmount(component);
});
