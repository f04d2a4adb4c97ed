/**
 * The asset packs test page: a pack chosen with a file field is read, its entries are shown with
 * their previews, and "Add all" imports them into a project on the browser storage back-end (the
 * directory picker answered with an origin-private folder, as on the storage page).
 */
import '../../app.css';
import { mount } from 'svelte';
import Page from './Page.svelte';

mount(Page, { target: document.getElementById('app')! });
